// The lyrics dialogs of the controller: search the lyrics service for the
// current item and download a chosen file, and bind a local lyrics file to
// the current item (or undo the binding).
#pragma once

#include <memory>
#include <string>

#include "core/media.h"
#include "lyrics/lyrics_holder.h"
#include "platform/com/com_ptr.h"
#include "platform/dialog/dialog.h"

namespace orvo {

// Binds `path` to the item as its lyrics file and tells the library, so that
// the windows show it (an empty path undoes the binding).
void BindLyricsFile(IMedia* item, const std::wstring& path);

class CLyricsSearchDlg : public platform::Dialog {
public:
    enum ControlId { kTitle = 1009, kArtist = 1021, kSearch = 1046, kCandidates = 1064, kSaveAs = 2001,
                     kAssign = 2064 };

    // `item` may be null: the user types what to search for.
    explicit CLyricsSearchDlg(IMedia* item);
    ~CLyricsSearchDlg() override;

    lyrics::lyrics_holder* holder() const { return holder_.get(); }

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    void InitList();
    void Search();
    void ShowCandidates(const std::deque<lyrics::LyricsCandidate>& candidates);
    void RowSelected(int row);
    void Download();
    void Downloaded(const wchar_t* path);
    int SelectedRow() const;

    ComPtr<IMedia> item_;
    std::unique_ptr<lyrics::lyrics_holder> holder_;
    std::deque<lyrics::LyricsCandidate> candidates_;
};

class CLyricsAssignDlg : public platform::Dialog {
public:
    enum ControlId { kSong = 1009, kPath = 1015, kBrowse = 1023, kUnbind = 2116 };

    explicit CLyricsAssignDlg(IMedia* item);

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    ComPtr<IMedia> item_;
};

}  // namespace orvo
