// The lyrics of one track for one window: loads LRC files into a line list,
// names the files of the lyrics folder, searches the online lyrics service
// and downloads a chosen result. Requests run on an HTTP task session; their
// results reach the owning window from the session's thread as blocking
// messages that give up after 500 ms:
//   WM_LYRICS_CANDIDATES  wParam the holder's candidate queue, lParam its count
//   WM_LYRICS_DOWNLOADED  lParam the NUL-terminated wide path of the stored file
// The window reads (and may empty) the queue only while it handles the first.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "base/sigslot.h"
#include "lyrics/lyric_line.h"
#include "lyrics/lyrics_search.h"
#include "platform/window/messages.h"

namespace orvo {
class HttpSession;
class HttpTask;
}  // namespace orvo

namespace lyrics {

inline constexpr platform::UINT WM_LYRICS_CANDIDATES = platform::WM_USER + 1;
inline constexpr platform::UINT WM_LYRICS_DOWNLOADED = platform::WM_USER + 2;
// How long a result waits for its window.
inline constexpr platform::UINT kLyricsSendTimeoutMs = 500;
// Search answers and downloaded files larger than this are refused.
inline constexpr size_t kMaxLyricsTransfer = 1024 * 1024;

class lyrics_holder : public sigslot::has_slots {
public:
    // `session` is not owned; the process-wide one when null.
    explicit lyrics_holder(orvo::HttpSession* session = nullptr);
    // Aborts and releases the running requests first, so nothing arrives late.
    ~lyrics_holder() override;
    lyrics_holder(const lyrics_holder&) = delete;
    lyrics_holder& operator=(const lyrics_holder&) = delete;

    // Replaces the lines with those of the LRC file at `path` (UTF-8 bytes);
    // true when at least one line loaded.
    bool load_lrc(const std::string& path);
    bool load_lrc(const char* path);
    // load_lrc when a file exists at `path`; else false, the lines unchanged.
    bool load_file(const std::wstring& path);
    // `file_name` inside the lyrics folder ("lyrics" under main.save-dir, made
    // when missing). Empty without main.save-dir, when the folder cannot be
    // made, or when the name cannot stand as one file name there.
    std::wstring lyrics_path(const std::wstring& file_name);
    // lyrics_path of "TITLE - ARTIST.lrc", made safe (see LyricsFileName).
    std::wstring lyrics_file_path(const std::wstring& title, const std::wstring& artist);
    // Clears the lines, then loads the track's file from the lyrics folder.
    bool load_local(const std::wstring& title, const std::wstring& artist);

    // False when both keys are empty. Otherwise clears the lines, aborts the
    // running search and download, and asks the lyrics service; the answer
    // comes to `window` as WM_LYRICS_CANDIDATES (no candidates on failure).
    bool search(const std::wstring& title, const std::wstring& artist, platform::HWND window);
    // Aborts a running download and fetches `url` into `local_path`; only a
    // complete download (no error, a 2xx status) replaces the file and tells
    // `window` with WM_LYRICS_DOWNLOADED. True, also when the file could not
    // be made (nothing happens then). A file the user chose in a dialog
    // replaces one already there, keeping its permissions; an automatic
    // download (kKeep) never replaces a file, and then stores nothing.
    enum class Existing { kReplace, kKeep };
    bool download(const std::wstring& url, const std::wstring& local_path, platform::HWND window,
                  Existing existing = Existing::kReplace);
    // Aborts and releases the running search and download.
    void cancel();
    void cancel_download();
    // A search or a download is running.
    bool busy() const;
    // While the window handles a result: whether that result answers the
    // holder's current request (false once a newer one was started or the
    // requests were cancelled).
    bool answer_is_current() const;
    // While the window handles WM_LYRICS_CANDIDATES: whether the search
    // failed (no connection, an error status, an answer too large) rather
    // than found nothing.
    bool search_failed() const { return search_failed_; }

    // The line current at `seconds` (0 before the first line and for no lines).
    size_t line_at(double seconds) const;
    const std::deque<LyricLine>& lines() const { return lines_; }
    size_t count() const { return lines_.size(); }
    void clear() { lines_.clear(); }
    // The local file of the last download started.
    const std::wstring& download_path() const { return download_path_; }

    // Slots of the tasks' done signals, on the session's thread.
    void on_search_done(orvo::HttpTask* task);
    void on_download_done(orvo::HttpTask* task);

private:
    void Release(orvo::HttpTask** slot);

    orvo::HttpSession* session_;
    std::deque<LyricLine> lines_;
    std::deque<LyricsCandidate> candidates_;
    std::wstring download_path_;
    std::atomic<platform::HWND> window_{nullptr};
    std::atomic<bool> search_failed_{false};

    // The remembered requests and the one whose result is being handed over,
    // shared with the session's thread.
    mutable std::mutex mutex_;
    orvo::HttpTask* search_task_ = nullptr;
    orvo::HttpTask* download_task_ = nullptr;
    orvo::HttpTask* answering_ = nullptr;
};

}  // namespace lyrics
