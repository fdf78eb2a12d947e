// What both lyrics windows do with a track's lyrics: the lookup when a track
// opens (its own lyrics file, then the lyrics folder, then the online
// search), the handling of a search answer (exact match, the match dialog,
// the download of the first candidate) and of a finished download (show,
// and with lyrics.auto-assign remember the file in the track's list entry).
// The window owns one LyricsLookup and passes its two holder messages here.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/media.h"
#include "lyrics/lyrics_holder.h"
#include "lyrics/lyrics_search.h"
#include "platform/window/messages.h"

namespace lyrics {

class LyricsLookup;

// The match dialog as the lookup sees it: opened over the candidates of an
// answer when no exact match decided, closed (destroyed) when the next track
// or answer comes. What the user picks there goes back through
// LyricsLookup::DownloadChoice.
class ILyricsMatchDialog {
public:
    virtual ~ILyricsMatchDialog() = default;
};

// Opens the dialog over `candidates` (the dialog keeps its own copy) for the
// lookup's window; may return null when nothing is shown.
using MatchDialogOpener =
    std::function<std::unique_ptr<ILyricsMatchDialog>(LyricsLookup* lookup, const std::deque<LyricsCandidate>& candidates)>;

// The opener without a user interface: shows nothing, so the first
// candidate, which the lookup downloads at once, stands.
std::unique_ptr<ILyricsMatchDialog> KeepFirstCandidate(LyricsLookup* lookup,
                                                        const std::deque<LyricsCandidate>& candidates);

// What a lyrics window shows while it has no lines, in its own colours.
inline constexpr wchar_t kLyricsSearching[] = L"正在搜索歌词...";
inline constexpr wchar_t kLyricsNotFound[] = L"未找到歌词";
inline constexpr wchar_t kLyricsSearchFailed[] = L"搜索失败";
inline constexpr wchar_t kLyricsServiceNotSetUp[] = L"歌词服务未设置";

class LyricsLookup {
public:
    // `session` as lyrics_holder takes it.
    explicit LyricsLookup(MatchDialogOpener opener = KeepFirstCandidate, orvo::HttpSession* session = nullptr);
    ~LyricsLookup();
    LyricsLookup(const LyricsLookup&) = delete;
    LyricsLookup& operator=(const LyricsLookup&) = delete;

    // The window the holder's results go to.
    void set_window(platform::HWND window) { window_ = window; }
    platform::HWND window() const { return window_; }
    // Called whenever the holder's lines are to be shown.
    void set_show(std::function<void()> show) { show_ = std::move(show); }
    // Called with the new status whenever it changes.
    void set_status_changed(std::function<void(const std::wstring&)> changed) {
        status_changed_ = std::move(changed);
    }
    // One of the texts above while the lookup has no lines to show; empty
    // once lines were shown, before any lookup and after ClearStatus.
    const std::wstring& status() const { return status_; }
    void ClearStatus() { SetStatus(L""); }

    lyrics_holder& holder() { return holder_; }
    orvo::IMedia* item() const { return item_.get(); }
    // The file whose lines were shown last (empty when none).
    const std::wstring& shown_path() const { return shown_path_; }

    enum class Found {
        kSameItem,    // the remembered track again: nothing reloaded
        kShown,       // lines from the track's lyrics file or the lyrics folder
        kSearching,   // asked the lyrics service
        kNothing,     // no lyrics file, no local file, no keys to search with
        kNotSetUp,    // a search was due, but the service has no address
    };
    // The lookup for a track that opened. A new track first ends the running
    // requests of the previous one, so no late answer lands on it. The same
    // track again is skipped, unless its tags were unread at its lookup and
    // are read now.
    Found FindLyrics(orvo::IMedia* item);

    // WM_LYRICS_CANDIDATES: filters, opens the match dialog when more than one
    // candidate is left and lyrics.auto-match is not set, downloads the first
    // (a file of its name already in the lyrics folder is shown instead).
    // Returns the path the download goes to (empty when none started).
    std::wstring OnCandidates(platform::WPARAM wparam, platform::LPARAM lparam);
    // WM_LYRICS_DOWNLOADED: loads and shows the file; true when lines loaded.
    bool OnDownloaded(platform::LPARAM lparam);

    // The match dialog's choice: ends a download still running and fetches
    // `candidate` as `file_name` + ".lrc" in the lyrics folder. Returns the
    // local path (empty when the name makes no file there).
    std::wstring DownloadChoice(const LyricsCandidate& candidate, const std::wstring& file_name);

    void CloseMatchDialog();
    // The open match dialog, null when none is.
    ILyricsMatchDialog* match_dialog() const { return dialog_.get(); }
    // Forgets the remembered track, so the same track opening again is
    // looked up anew (after a stop cleared the lines).
    void ForgetItem() { item_ = nullptr; }

private:
    void Show(const std::wstring& path);
    // Shows the loaded lines of `path` and, with lyrics.auto-assign, makes it
    // the track's lyrics file.
    void TakeFile(const std::wstring& path);
    void SetStatus(const std::wstring& status);

    MatchDialogOpener opener_;
    lyrics_holder holder_;
    platform::HWND window_ = nullptr;
    std::function<void()> show_;
    std::function<void(const std::wstring&)> status_changed_;
    std::wstring status_;
    orvo::ComPtr<orvo::IMedia> item_;
    bool item_was_ready_ = false;  // its tags were read when it was looked up
    std::unique_ptr<ILyricsMatchDialog> dialog_;
    std::wstring shown_path_;
};

}  // namespace lyrics
