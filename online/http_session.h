// HTTP requests run for the application on a network thread of their own.
// A request is an HttpTask: one HttpClient exchange and a done signal. The
// lyrics code shares the process-wide session; the online music client keeps
// one that deletes its tasks when they are done.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "base/critical_section.h"
#include "base/http_client.h"
#include "base/sigslot.h"
#include "base/worker_queue.h"

namespace netbase {
class PhysicalSocketServer;
class NewSocketPool;
class Thread;
class FileStream;
}  // namespace netbase

namespace orvo {

class HttpTask : public sigslot::has_slots {
public:
    explicit HttpTask(const std::string& agent);
    ~HttpTask() override;
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // On the session thread, at most once per Start, when the exchange ended.
    sigslot::signal1<HttpTask*> SignalDone;

    // The owner fills the request (and the response document) before Start.
    netbase::HttpClient& client() { return client_; }
    const netbase::HttpClient& client() const { return client_; }
    bool done() const { return done_; }
    bool aborted() const { return aborted_; }
    int error() const { return error_; }
    const std::string& location() const { return location_; }

protected:
    // After every reported end of the exchange, before the done signal.
    virtual void OnResult(int error);

private:
    friend class HttpSession;
    void OnHeaderAvailable(const netbase::HttpClient* client, bool chunked, uint32_t size);
    void OnComplete(netbase::HttpClient* client, int error);
    void OnClosed(netbase::HttpClient* client, int error);
    void Finish(int error);

    netbase::HttpClient client_;
    std::atomic<bool> done_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> signalled_{false};
    std::atomic<int> error_{0};
    std::string location_;
};

// Stores the answer's body in a local file. The body goes to a temporary file
// beside the target, which replaces the target only when the exchange ended
// without error and with a 2xx status; otherwise it is deleted, so a failed
// download never spoils a file already there.
class HttpDownloadFile : public HttpTask {
public:
    // A body over `max_size` bytes (0: no limit) ends the exchange with an
    // error and stores nothing.
    explicit HttpDownloadFile(const std::string& agent, size_t max_size = 0);
    ~HttpDownloadFile() override;
    // False when no file can be made beside `path`; else a GET of `url` is
    // prepared with the file as its response document.
    bool Open(const std::string& url, const std::string& path);
    // A file already at the target is left as it is and nothing is stored
    // (by default it is replaced, keeping its permissions).
    void keep_existing() { keep_existing_ = true; }
    const std::string& path() const { return path_; }
    // True once the target holds the complete body.
    bool stored() const { return stored_; }

protected:
    void OnResult(int error) override;

private:
    void DropTemporary();
    // Moves the finished temporary to the target; false when it stays.
    bool MoveToTarget();

    const size_t max_size_;
    bool keep_existing_ = false;
    std::string path_;
    std::string temporary_;
    netbase::FileStream* file_ = nullptr;  // owned by the client's response
    std::atomic<bool> stored_{false};
};

class HttpSession : public netbase::MessageHandler, public sigslot::has_slots {
public:
    explicit HttpSession(bool delete_tasks);
    ~HttpSession() override;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    bool Start(HttpTask* task);
    // Cancels an unfinished task (no done signal follows) or releases a
    // finished one; the task is deleted on the session thread.
    bool Remove(HttpTask* task);
    // Ends the exchange and silences the task; the owner still Removes it.
    bool Abort(HttpTask* task);
    // Silences and releases a task without waiting for the session thread,
    // for an owner the session thread may be waiting on (a window handling a
    // result the thread hands over). The exchange ends when the task is
    // deleted on the session thread.
    bool Discard(HttpTask* task);

    // Tasks started and not done yet.
    size_t pending_count();

    // An exchange with no progress for this long fails (the task's done
    // signal carries HE_TIMEOUT); for tasks started from now on.
    void set_idle_timeout(int ms) { idle_timeout_ms_ = ms; }
    int idle_timeout() const { return idle_timeout_ms_; }
    // Every task here fetches a small answer: its whole exchange may take at
    // most this long, however it trickles (0: no deadline); for tasks
    // started from now on.
    void set_deadline(int ms) { deadline_ms_ = ms; }
    int deadline() const { return deadline_ms_; }

    void OnMessage(netbase::Message* msg) override;

private:
    enum : uint32_t { kAddAndStart = 0, kReset = 1, kResetAndDelete = 3, kWatch = 4 };
    void OnTaskDone(HttpTask* task);
    // On the session thread: ends the listed exchanges that stalled, and
    // looks again when the next one could have.
    void WatchTasks();
    void ScheduleWatch(int ms);
    void OnClientComplete(netbase::HttpClient* client, int error);
    void PostDelete(HttpTask* task);
    void Unlist(HttpTask* task);

    const bool delete_tasks_;
    netbase::CriticalSection start_crit_;  // the first Start makes the thread
    netbase::CriticalSection crit_;
    std::list<HttpTask*> tasks_;
    std::set<HttpTask*> doomed_;  // posted for deletion, not deleted yet
    std::atomic<int> idle_timeout_ms_{netbase::HttpClient::kDefaultIdleTimeoutMs};
    std::atomic<int> deadline_ms_{netbase::HttpClient::kSmallAnswerDeadlineMs};
    bool watch_posted_ = false;  // session thread only
    std::unique_ptr<netbase::PhysicalSocketServer> socket_server_;
    std::unique_ptr<netbase::NewSocketPool> pool_;
    std::unique_ptr<netbase::Thread> thread_;
};

// The process-wide session, made on first use; ReleaseHttpSession deletes it
// at shut-down (its thread stops first).
HttpSession* GetHttpSession();
void ReleaseHttpSession();

}  // namespace orvo
