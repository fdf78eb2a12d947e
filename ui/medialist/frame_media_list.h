// FrameMediaList: the play-list and library window (class "FrameMediaList",
// theme window 31). The library tree on the left, the song list on the
// right, the splitter between them, the search box with its two buttons and
// the four menu buttons. It turns the online music client's answers (lists
// of the day, search results) into library lists: they are made on the
// client's thread and handed to the UI thread by a blocking send that gives
// up after half a second, in which case the sender frees them. The main
// window creates it and destroys it; it sizes by its borders and remembers
// its place.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "base/sigslot.h"
#include "core/config.h"
#include "core/media_library.h"
#include "online/web_bot.h"
#include "ui/frame/dream_frame.h"
#include "ui/medialist/lib_tree_view.h"
#include "ui/medialist/shape_splitter.h"
#include "ui/player/sync_player.h"
#include "ui/search/mac_edit.h"
#include "ui/snap/magneticable.h"
#include "ui/songlist/media_list_view.h"

namespace orvo::ui {

inline constexpr wchar_t kMediaListClass[] = L"FrameMediaList";
inline constexpr wchar_t kMediaListPlaceKey[] = L"ui.place-medialist";
// What the search box shows while it is empty; it is no search text.
inline const wchar_t* const kSearchHint = CMacEdit::kHint;

// wParam: a zero-terminated array of IMediaList pointers, each with one
// reference; the receiver frees the array and the references.
constexpr platform::UINT WM_WEB_LISTS = platform::WM_USER + 101;
// wParam: one IMediaList with one reference for the receiver, or none.
constexpr platform::UINT WM_SEARCH_RESULT = platform::WM_USER + 102;
// A list index waits in the window's queue of indexes.
constexpr platform::UINT WM_LIST_INDEX = platform::WM_USER + 103;

// How long a network thread waits for the UI thread to take its lists.
constexpr platform::UINT kHandOverMs = 500;
// Characters of the search box that are searched.
constexpr int kSearchLength = 260;

// Whether the search box's text may be sent to the search: not empty, not
// the hint, and none of # $ % & ( ) * / < > ? [ \ ] ^ { | } ~ @.
bool IsSearchableText(const std::wstring& text);
// What the window says when a search of the music service fails, and at
// each search while the service has no address to search at.
inline constexpr wchar_t kSearchFailedText[] = L"搜索失败，请检查网络连接后重试。";
inline constexpr wchar_t kSearchNotSetUpText[] = L"在线搜索服务尚未设置。";

// The search on its way, if any: shown only, or played once it arrives.
enum SearchMode { kSearchNone = 0, kSearchShow = 1, kSearchAndPlay = 2 };

class FrameMediaList : public Skin::DreamFrame<FrameMediaList>,
                       public Magneticable<FrameMediaList, 0>,
                       public sigslot::has_slots {
public:
    static constexpr int kThemeWindow = 31;
    static constexpr const wchar_t* kPlaceKey = kMediaListPlaceKey;
    static constexpr Skin::PlaceKind kPlaceKind = Skin::PlaceKind::kPositionAndSize;
    enum ControlId {
        kClose = 4,
        kAddMenu = 10,
        kRemoveMenu = 11,
        kModeMenu = 13,
        kSearchEdit = 14,
        kSearchButton = 15,
        kListMenu = 16,
        kSearchPlayButton = 17,
        kTreeControl = 51,
        kListControl = 52,
        kSplitter = 53,
    };
    static constexpr int kSplitterWidth = 5;
    // Pixels of border that size the window.
    static constexpr int kSizingBorder = 7;
    // The size loop keeps this much list right of the splitter, and this height.
    static constexpr int kMinListWidth = 40;
    static constexpr int kMinHeight = 100;

    // The owner hears WM_COMMAND 53 when the window is asked to close.
    explicit FrameMediaList(platform::HWND owner = nullptr);
    ~FrameMediaList() override;

    // Makes and shows the window at its remembered place, else at the
    // theme's, acting on player (none: the list commands leave playback
    // alone); null when it cannot be made.
    platform::HWND CreateLibraryWindow(ISyncPlayer* player);

    // Makes the list the library's current list and, when none of its items
    // is current, starts the one the play order picks.
    void ActivateList(IMediaList* list);
    // Adds the web favourites box "我的最爱" when the library has none.
    void EnsureFavoritesBox();
    // Search (button 15, Enter) or search-and-play (button 17) for the
    // search box's text; true when a request went out.
    bool StartSearch(bool and_play);

    // The music client's answers, on its network thread.
    void OnWebLists(const web::RSSList* answer, const std::string& error);
    void OnSearchResult(const web::SearchResult* result, const std::string& error);
    void OnListIndex(const web::AllLists* index, const std::string& error);
    // The list manager's "given up" list title (UI thread).
    void OnUnsubscribe(const std::wstring& title);

    LibTreeView& tree() { return tree_; }
    MediaListView& view() { return view_; }
    CMacEdit& edit() { return edit_; }
    int search_mode() const { return search_mode_.load(); }
    bool closing() const { return closing_.load(); }
    platform::HWND owner() const { return owner_; }
    // The window's own music client, made on first need.
    web::WebBot* web_bot();

    // What happened, for whoever watches (tools, tests).
    sigslot::signal1<IMediaList*> SignalListShown;     // UI thread
    sigslot::signal1<int> SignalListsArrived;          // UI thread: lists taken over
    sigslot::signal1<int> SignalListsDropped;          // client thread: a hand-over failed
    sigslot::signal1<IMediaList*> SignalSearchDone;    // UI thread: the result, or null
    // Deleting from the disk tried to move this file to the trash.
    sigslot::signal2<const std::wstring&, bool> SignalFileTrashed;

    // The frame template's seams.
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);
    platform::LRESULT BorderHitTest(platform::POINT client) const;
    void OnFrameSized(int cx, int cy);
    void PaintOverBackground(platform::HDC dc);
    bool PreTranslateMessage(platform::MSG* msg) override;

protected:
    // WM_COMMAND from the buttons, the menus the window shows, and the song
    // list's forwarded commands; true when handled. The list commands go here.
    bool OnCommand(unsigned id);
    // The list commands and the button menus (frame_media_list_commands.cpp).
    bool OnListCommand(unsigned id);

private:
    // A child control of the theme whose place follows the window's size.
    struct Follower {
        int id = 0;
        platform::RECT rect;  // at the theme's size
        bool right = false;   // keeps its distance to the right edge
        bool bottom = false;  // keeps its distance to the bottom edge
    };

    void OnCreate(platform::HWND hwnd);
    void OnDestroy(platform::HWND hwnd);
    platform::LRESULT OnNotify(platform::WPARAM wparam, platform::NMHDR* hdr);
    void OnSplitterMoved(int x);
    void OnSizing(platform::WPARAM edge, platform::RECT* rect);
    platform::LRESULT OnWebListsArrived(IMediaList** lists);
    // `failed`: the service could not be asked or gave no usable answer.
    void OnSearchArrived(IMediaList* list, bool failed);
    void TakeListIndexes();
    void RecordFollowers();
    void FillTree();
    void ConnectListManager();
    void DisconnectListManager();
    void EnableSearchButtons(bool enable);
    void ShowButtonMenu(int button);
    void AddFiles();
    void AddUrl();
    void DeleteSelectedFiles();
    void NewList();
    void AddListFile();
    // Saves the list, or every modified list when null; says which files failed.
    void SaveLists(IMediaList* list);
    void DeleteSelectedList();
    platform::HWND Child(int id) const;
    platform::RECT ChildRect(int id) const;  // client coordinates
    void MoveChild(int id, const platform::RECT& rect);

    platform::HWND owner_ = nullptr;
    ISyncPlayer* player_ = nullptr;  // not counted: it outlives the windows
    LibTreeView tree_;
    MediaListView view_;
    ShapeSplitter* splitter_ = nullptr;  // one of the frame's shapes
    std::unique_ptr<web::WebBot> web_bot_;
    ComPtr<IConfig> config_;
    std::atomic<int> search_mode_{kSearchNone};
    std::atomic<bool> closing_{false};
    std::atomic<platform::HWND> window_{nullptr};  // for the network threads
    bool list_manager_connected_ = false;
    std::mutex index_mutex_;
    std::deque<web::AllLists> pending_indexes_;
    std::deque<Follower> followers_;
    platform::POINT design_size_{0, 0};
    CMacEdit edit_;
};

}  // namespace orvo::ui
