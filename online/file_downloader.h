// The song download manager: every download is a DownloadTask in one of four
// lists (running, waiting, stopped, failed); at most five run at once on the
// manager's network thread, and each tick of the controller's one-second
// timer starts at most one more. Size, progress and state are reported by
// URL. Before the first download it fetches the music service's cookies,
// which go with every download. Nothing of it is saved.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "base/critical_section.h"
#include "base/sigslot.h"
#include "base/worker_queue.h"
#include "online/cookie_jar.h"
#include "online/download_task.h"

namespace netbase {
class PhysicalSocketServer;
class NewSocketPool;
class Thread;
}  // namespace netbase

namespace orvo {

// Where the manager talks to: the music service's script server (its root
// answers the cookies), its home page (every request's Referer) and the
// domain its cookies are sent for.
struct DownloadService {
    std::string script;
    std::string home;
    std::string cookie_domain;
};

class FileDownloader : public netbase::MessageHandler, public sigslot::has_slots {
public:
    static constexpr size_t kRunningLimit = 5;

    explicit FileDownloader(DownloadService service);
    // Stops the thread (waiting for it) and deletes every task.
    ~FileDownloader() override;
    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    // (url, bytes), (url, percent), (url, DownloadState): on the manager's
    // thread, and on the caller's from Download.
    sigslot::signal2<std::string, int64_t> SignalDownloadSize;
    sigslot::signal2<std::string, float> SignalDownloadPercent;
    sigslot::signal2<std::string, int> SignalDownloadState;

    // Starts the thread and, once per manager, the cookie request.
    void FetchCookies();
    // Queues a download of `url` into `file` (UTF-8). False when the URL is
    // known to the manager already, when `file` has a ".." component, or
    // when FILE.zv cannot be made (state 3 is then reported).
    bool Download(const std::string& url, const std::string& file);
    // Starts the first waiting download when fewer than five run.
    void Tick(float seconds);
    bool Stop(const std::string& url);
    // A stopped or failed download runs again from where it ended.
    bool Resume(const std::string& url);
    bool Cancel(const std::string& url);

    // A download (or the cookie request) with no progress for this long
    // fails like any broken exchange; for exchanges started from now on.
    void set_idle_timeout(int ms) { idle_timeout_ms_ = ms; }
    // The cookie request's whole exchange may take at most this long (0: no
    // deadline); a failed one lets the downloads go on without cookies.
    void set_cookie_deadline(int ms) { cookie_deadline_ms_ = ms; }
    // A song whose answer gives no length fails past this many bytes; for
    // exchanges started from now on.
    void set_unknown_length_cap(int64_t bytes) { unknown_length_cap_ = bytes; }

    // Stops and joins the thread; tasks stay as they were. Further calls do
    // nothing; the manager then starts nothing more.
    void Shutdown();

    // While the cookie request has not ended.
    bool fetching_cookies();
    // Downloads per list: running, waiting, stopped, failed.
    size_t running_count();
    size_t waiting_count();
    size_t stopped_count();
    size_t failed_count();
    const DownloadService& service() const { return service_; }
    // The address the cookie request goes to.
    std::string CookieUrl() const;

    void OnMessage(netbase::Message* msg) override;

private:
    enum : uint32_t { kRun = 0, kCancelAndDelete = 1, kStop = 2, kResume = 3, kResetAndDelete = 5, kWatch = 6 };
    using TaskList = std::deque<DownloadTask*>;

    void OnTaskFinished(DownloadTask* task, int state);
    void OnCookieHeaders(DownloadTask* task);
    void OnTaskLength(DownloadTask* task, int64_t length);
    void OnTaskProgress(DownloadTask* task, float percent);
    void OnTaskStateChange(DownloadTask* task, int state);
    void StopOnThread(DownloadTask* task);
    // On the thread: starts the task's exchange (a run or a resume) under
    // the idle time-out, and has the running ones watched.
    void RunOnThread(DownloadTask* task, bool resume);
    // Ends the running exchanges that stalled; looks again when the next
    // one could have.
    void WatchRunning();
    void ScheduleWatch(int ms);
    void EnsureThread();
    void Post(uint32_t id, DownloadTask* task);
    // The Cookie header value for the service; "" before the cookies came.
    std::string CookieHeader();
    bool Known(const std::string& url);
    static DownloadTask* Take(TaskList& list, const std::string& url);
    static bool Drop(TaskList& list, DownloadTask* task);

    const DownloadService service_;
    netbase::CriticalSection crit_;
    TaskList running_, waiting_, stopped_, failed_;
    // Tasks a tick handed to the thread that it has not started yet.
    TaskList starting_;
    // Tasks out of every list whose deletion is posted.
    std::set<DownloadTask*> doomed_;
    std::unique_ptr<CookieJar> cookie_jar_;
    DownloadTask* cookie_task_ = nullptr;
    bool cookies_requested_ = false;
    bool shut_down_ = false;
    std::atomic<int> idle_timeout_ms_{netbase::HttpClient::kDefaultIdleTimeoutMs};
    std::atomic<int> cookie_deadline_ms_{netbase::HttpClient::kSmallAnswerDeadlineMs};
    std::atomic<int64_t> unknown_length_cap_{kMaxUnknownLengthSong};
    bool watch_posted_ = false;  // the manager's thread only
    std::unique_ptr<netbase::PhysicalSocketServer> socket_server_;
    std::unique_ptr<netbase::NewSocketPool> pool_;
    std::unique_ptr<netbase::Thread> thread_;
};

// The process-wide manager, made (and its cookies asked for) on first use,
// with the service addresses of the program folder's settings.
FileDownloader* GetFileDownloader();
// Stops its thread at shut-down, before the program's static objects go.
void ShutdownFileDownloader();

}  // namespace orvo
