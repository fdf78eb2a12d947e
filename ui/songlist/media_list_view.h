// The song list: the right-hand pane of the play-list and library window.
// It subclasses an owner-data report list control and shows one list of the
// media library at a time: texts and colours from the theme, the columns
// the list's type calls for, list events as they happen (also those raised
// on the download manager's thread), download progress, and the start of
// the play road (a double click or Enter plays a row).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/sigslot.h"
#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/image_list.h"
#include "platform/menu/menu.h"
#include "platform/shell/file_manager.h"
#include "platform/window/drop_files.h"
#include "platform/window/list_view.h"
#include "platform/window/window_subclass.h"
#include "skin/skin_scheme.h"
#include "ui/songlist/list_cells.h"
#include "ui/songlist/row_reader.h"

namespace orvo::ui {

class CMediaInfoDlg;

// Window messages of the view (and WM_INFODLG_CLOSED of its properties dialog).
constexpr platform::UINT WM_DOWNLOAD_STATE = platform::WM_USER + 20;
constexpr platform::UINT WM_DOWNLOAD_SIZE = platform::WM_USER + 21;
constexpr platform::UINT WM_DOWNLOAD_PERCENT = platform::WM_USER + 22;
// List events recorded on other threads are waiting (see ListEventHandOver).
constexpr platform::UINT WM_LIST_EVENTS_PENDING = platform::WM_USER + 23;

// Commands the view sends or takes.
constexpr int kCommandDeleteFiles = 40011;
constexpr int kCommandPlay = 40012;
constexpr int kCommandRemoveRows = 40014;

// Told what the view did outside the program's lists: tools print it.
class IViewActionLog {
public:
    virtual ~IViewActionLog() = default;
    virtual void ShownInFolder(const std::wstring& path, platform::FolderShowing way) = 0;
    // url and file as handed to the download manager (UTF-8).
    virtual void DownloadRequested(const std::string& url, const std::string& file, bool accepted) = 0;
};

class MediaListView : public platform::WindowSubclass,
                      public detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify>,
                      public sigslot::has_slots {
public:
    // The colours of the view, theme owner 22, properties 3802 to 3810.
    enum ColourIndex {
        kSelectedText, kSelectedBack, kText, kCurrentText, kEvenBack, kOddBack, kHeaderBack, kHeaderText, kErrorText,
        kColourCount
    };
    static constexpr int kColourOwner = 22;
    static constexpr int kFirstColourProperty = 3802;

    MediaListView();
    ~MediaListView() override;

    // Subclasses the list control and its header and starts the view: theme
    // advice, list events, colours, icons.
    bool Attach(platform::HWND list_control);
    // The columns of the library window, as it inserts them at its creation.
    static void InsertColumns(platform::HWND list_control);
    // The font the header draws its headings in, and a heading's width in it.
    static platform::HFONT CreateHeadingFont();
    static int HeadingWidth(const std::wstring& heading);

    void SetList(IMediaList* list);
    void PlayItem(int row);
    // Inserts the lists a row of the shown list can be added to before the
    // placeholder 51062 of the menu (commands 51063 + the list's number),
    // then removes the placeholder.
    void FillAddToMenu(platform::HMENU menu);
    // Copies the selected rows into library list number `index`.
    void AddSelectedToList(int index);
    // Hands the row's song to the download manager; when it takes it, the
    // download list(s) get an item for it.
    void DownloadItem(int row);

    static void SetActionLog(IViewActionLog* log);
    // Opens the properties dialog (one per view) on the first selected row.
    void ShowProperties();
    // The open properties dialog, else null.
    CMediaInfoDlg* properties_dialog() const { return info_dialog_.get(); }
    void QueueVisibleItems();

    static std::wstring GetColumnText(IMedia* item, int row, int column) { return SongCellText(item, row, column); }

    // Bridge slots of the download list: they only post. Connecting hands the
    // view the download list and joins the process-wide download signals.
    void ConnectDownloadList(IMediaList* download_list);
    void OnDownloadState(int index, int state);
    void OnDownloadSize(int index, int64_t size);
    void OnDownloadPercent(int index, float percent);

    // The view reads its rows' tags with an InfoRunner unless a test puts
    // another reader in.
    static void SetReaderFactory(std::function<std::unique_ptr<IRowReader>()> factory);

    IMediaList* list() const { return list_.get(); }
    bool is_current_list() const { return is_current_list_; }
    const std::vector<int>& hidden_columns() const { return hidden_columns_; }
    platform::COLORREF colour(ColourIndex i) const { return colours_[i]; }
    platform::HWND header() const { return header_.subclassed(); }
    // The rows the last QueueVisibleItems handed to the reader.
    const std::vector<int>& last_queued_rows() const { return last_queued_; }

    // IMediaNotify
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList* list, int a, int b, int c) override;
    void OnLibraryEvent(int code, IMediaList* list, IMediaList* other) override;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    class Header : public platform::WindowSubclass {
    public:
        explicit Header(MediaListView& view) : view_(view) {}

    protected:
        platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

    private:
        void Paint();
        MediaListView& view_;
    };

    platform::HWND hwnd() const { return subclassed(); }
    platform::LRESULT OnNotify(platform::NMHDR* hdr);
    platform::LRESULT CustomDraw(platform::NMLVCUSTOMDRAW* draw);
    void DrawRow(platform::HDC dc, int row);
    void FillCellText(platform::NMLVDISPINFOW* info);
    void OnKeyDown(platform::WPARAM key);
    bool OnCommand(int id);
    void ShowContextMenu(platform::LPARAM where);
    void ShowRowMenu(const platform::POINT& at);
    void ShowEmptyMenu(const platform::POINT& at);
    // Which of the icon columns (play, add to, download) the client point is
    // on, with its row; -1 for none.
    int IconColumnAt(platform::POINT point, int* row) const;
    void OnIconClick(platform::POINT point);
    void ControlDownload(int id);
    void ShowSelectedInFolder();
    void OnDropFiles(platform::HDROP drop);
    void OnDownloadMessage(platform::UINT msg, int index, platform::LPARAM value);
    void OnTheme(Skin::ISkinScheme* scheme);
    void ReadColours();
    void LoadIcons();
    void Stop();
    void ApplyColumns();
    void FitShownColumns();
    // The number column is fitted again once the count has another number
    // of digits: rows past 9, 99, ... must still show their numbers.
    void FitNumberColumnToCount();
    // The shown list's events, on the window's thread.
    void ListEventNow(int code, int a, int b);
    void TakePendingEvents();
    // The shown list's removals told on the window's thread wait here and
    // are taken in one go: at the next message to the control, or at the
    // message posted when the first of them came.
    void TakeRemovals();
    void SendCommand(int id);
    int FirstSelected() const;
    int Count() const;
    int RowsPerPage() const;
    void RedrawRows(int first, int last);
    bool OnOwnThread() const;
    void PostDownload(platform::UINT msg, int index, platform::LPARAM value);

    Header header_{*this};
    ComPtr<IMediaList> list_;
    // The shown list for other threads to compare with (never called through).
    std::atomic<IMediaList*> shown_{nullptr};
    bool is_current_list_ = false;
    ComPtr<Skin::ISkinScheme> scheme_;
    platform::COLORREF colours_[kColourCount] = {};
    platform::HIMAGELIST icons_ = nullptr;
    std::vector<int> hidden_columns_;
    size_t number_digits_ = 0;  // the count's digits the columns were fitted for
    std::unique_ptr<IRowReader> reader_;
    std::vector<int> last_queued_;
    std::unique_ptr<CMediaInfoDlg> info_dialog_;
    std::unique_ptr<CMediaInfoDlg> closed_dialog_;
    platform::DWORD thread_ = 0;
    ListEventHandOver hand_over_;
    std::vector<int> removals_;  // row numbers as told, in order
    bool taking_removals_ = false;
    int painting_depth_ = 0;

    // The download list the bridge slots report on, and the items their
    // posts stand for, in posting order.
    std::mutex download_mutex_;
    ComPtr<IMediaList> download_list_;
    std::deque<ComPtr<IMedia>> download_items_;
};

}  // namespace orvo::ui
