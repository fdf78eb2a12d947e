// The file-properties dialog of the song list: a modeless dialog that shows
// the tags and audio format of one row of the shown list, steps to the rows
// before and after it, and writes an edited title, artist and album back into
// the list item (never into the media file).
#pragma once

#include <atomic>
#include <string>

#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/com/com_ptr.h"
#include "platform/dialog/dialog.h"
#include "ui/songlist/list_cells.h"

namespace orvo::ui {

// Sent to the owner view when the dialog closes; the view forgets it then.
constexpr platform::UINT WM_INFODLG_CLOSED = platform::WM_USER + 1;

class CMediaInfoDlg : public platform::Dialog,
                      public detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    enum ControlId {
        kFileName = 2001, kTitle = 1009, kArtist = 1021, kAlbum = 1025, kGenre = 1030, kLength = 1013,
        kCoding = 1018, kChannels = 1003, kSampleRate = 1001, kBits = 1007, kByteRate = 1105,
        kTrack = 1026, kYear = 1027, kComment = 1028,
        kPrevious = 2101, kNext = 2102, kSave = 2094,
    };

    CMediaInfoDlg();
    ~CMediaInfoDlg() override;

    // Shows `row` of `list`; refills only when the row changed.
    void SetItem(IMediaList* list, int row);
    // Clears every field, then fills them from the shown row.
    void Refill();

    int index() const { return index_; }
    IMediaList* list() const { return list_.get(); }

    // IMediaNotify (list events of other threads are handed to the dialog's
    // thread first)
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList* list, int a, int b, int c) override;
    void OnLibraryEvent(int, IMediaList*, IMediaList*) override {}

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    void Clear();
    void FillItem();
    void EnableSteps();
    void EnableSteps(int count);
    void Save();
    void Close();
    void ListEventNow(int code, int row, bool done);
    void SetField(int id, const std::wstring& text);

    ComPtr<IMediaList> list_;
    // The shown list for other threads to compare with (never called through).
    std::atomic<IMediaList*> shown_{nullptr};
    ListEventHandOver pending_;
    int index_ = 0;
    bool filling_ = false;
    platform::DWORD thread_ = 0;
};

}  // namespace orvo::ui
