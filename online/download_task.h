// One song download: an HTTP exchange whose body goes into FILE.zv and is
// moved to FILE once complete, resumable by a byte range. The download
// manager drives it; it reports its length, progress and state by signals
// on the manager's network thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/http_client.h"
#include "base/sigslot.h"
#include "core/download_signals.h"

namespace netbase {
class DownLoadFileStream;
}

namespace orvo {

// The suffix of the file a download writes until it is complete.
inline constexpr char kTemporarySuffix[] = ".zv";
// A song whose answer gives no length (chunked, or ended by the close) fails
// once its body passes this, as an update package would.
inline constexpr int64_t kMaxUnknownLengthSong = int64_t{1} << 30;
// The cookie request's answer is a few headers: a body beyond this fails it.
inline constexpr size_t kMaxCookieAnswer = 64 * 1024;

class DownloadTask : public netbase::HttpClient, public sigslot::has_slots {
public:
    // A cookie task fetches headers only (the music service's cookies).
    DownloadTask(const std::string& agent, bool cookie_task);
    ~DownloadTask() override;

    // The end of a run: done, failed or cancelled (stopped is not an end).
    sigslot::signal2<DownloadTask*, int> SignalFinalState;
    // The answer's headers are in (cookie task only).
    sigslot::signal1<DownloadTask*> SignalHeaders;
    // The whole length in bytes, once an answer gives it.
    sigslot::signal2<DownloadTask*, int64_t> SignalLength;
    // Percent received, in steps of at least half a percent, and above 99.9.
    sigslot::signal2<DownloadTask*, float> SignalProgress;
    sigslot::signal2<DownloadTask*, int> SignalStateChange;

    // Opens FILE.zv anew ("wb") and prepares the GET with its Referer; false
    // when the file cannot be made. The state becomes waiting.
    bool Prepare(const std::string& url, const std::string& file, const std::string& referer);
    // For the cookie task: a GET of `url` with its Referer, no file.
    void PrepareCookieRequest(const std::string& url, const std::string& referer);
    // On the network thread: starts the exchange (state downloading), with
    // the Cookie header when `cookies` is not empty.
    void Run(const std::string& cookies);
    // Ends the exchange; FILE.zv stays for a resume.
    void Stop();
    // Asks again from the count received (Range), appending to FILE.zv.
    void Resume(const std::string& referer, const std::string& cookies);
    // Ends the exchange and deletes FILE.zv.
    void Cancel();
    // The cap on a body without length, for exchanges started from now on.
    void set_unknown_length_cap(int64_t bytes) { unknown_length_cap_ = bytes; }

    const std::string& url() const { return url_; }
    const std::string& file() const { return file_; }
    bool cookie_task() const { return cookie_task_; }
    int state() const { return state_; }
    int64_t length() const { return length_; }
    int64_t received() const { return received_; }

private:
    void Attach(netbase::DownLoadFileStream* stream);
    void OnWritten(int64_t bytes);
    void OnHeaders(const netbase::HttpClient* client, bool chunked, uint32_t size);
    void OnExchangeComplete(netbase::HttpClient* client, int error);
    void OnConnectionClosed(netbase::HttpClient* client, int error);
    netbase::HttpError OnHeaderComplete(bool chunked, uint32_t* data_size) override;
    // Checks an answer's status; false when its body must not be written.
    bool AcceptAnswer();
    // Moves FILE.zv to FILE, never over a file already there: done, or failed
    // with FILE.zv kept.
    void MoveIntoPlace();
    void Finish(int state);
    // The document, unless a reset has deleted it already.
    netbase::DownLoadFileStream* document();

    std::string url_;
    std::string file_;
    const bool cookie_task_;
    int64_t length_ = 0;
    int64_t received_ = 0;
    std::atomic<int> state_{kDownloadWaiting};
    float last_percent_ = 0;
    netbase::DownLoadFileStream* stream_ = nullptr;  // owned by the response
    bool resuming_ = false;  // the current exchange asked for a range
    bool refused_ = false;   // the current answer's body is not ours
    bool moved_ = false;     // the move into place was tried
    int64_t unknown_length_cap_ = kMaxUnknownLengthSong;
    std::string cookie_answer_;  // the cookie request's body, capped
};

// "Content-Range: bytes FIRST-LAST/TOTAL": FIRST and TOTAL (-1 for "*");
// false when the text is no such range.
bool ParseContentRange(const std::string& text, int64_t* first, int64_t* total);

}  // namespace orvo
