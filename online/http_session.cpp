#include "online/http_session.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/byte_stream.h"
#include "base/physical_socket_server.h"
#include "base/socket_pool.h"
#include "base/worker_thread.h"
#include "online/capped_stream.h"

namespace orvo {

namespace {
using TaskData = netbase::TypedMessageData<HttpTask*>;
}  // namespace

HttpTask::HttpTask(const std::string& agent) : client_(agent, nullptr) {}

HttpTask::~HttpTask() = default;

void HttpTask::OnResult(int) {}

void HttpTask::OnHeaderAvailable(const netbase::HttpClient* client, bool, uint32_t) {
    std::string value;
    if (client->response().HasHeader(netbase::HH_LOCATION, &value)) location_ = value;
}

void HttpTask::OnComplete(netbase::HttpClient*, int error) {
    if (aborted_) return;
    done_ = true;
    Finish(error);
}

void HttpTask::OnClosed(netbase::HttpClient*, int error) {
    if (aborted_) return;
    Finish(error);
}

// A connection closing after the exchange completed must not report the
// task a second time.
void HttpTask::Finish(int error) {
    if (signalled_.exchange(true)) return;
    error_ = error;
    OnResult(error);
    SignalDone(this);
}

HttpDownloadFile::HttpDownloadFile(const std::string& agent, size_t max_size)
    : HttpTask(agent), max_size_(max_size) {}

HttpDownloadFile::~HttpDownloadFile() {
    // The client may still hold the file open: close it before removing it.
    client().Reset();
    DropTemporary();
}

bool HttpDownloadFile::Open(const std::string& url, const std::string& path) {
    DropTemporary();
    std::string name = path + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    close(fd);
    std::unique_ptr<netbase::FileStream> file;
    if (max_size_ > 0)
        file = std::make_unique<CappedFileStream>(max_size_);
    else
        file = std::make_unique<netbase::FileStream>();
    if (!file->Open(name, "wb")) {
        unlink(name.c_str());
        return false;
    }
    path_ = path;
    temporary_ = name;
    stored_ = false;
    client().PrepareGet(url);
    file_ = file.get();
    client().response().document.reset(file.release());
    return true;
}

void HttpDownloadFile::OnResult(int error) {
    if (temporary_.empty()) return;
    if (file_) file_->Close();
    const uint32_t status = client().response().scode;
    if (error == 0 && status >= 200 && status < 300 && MoveToTarget()) {
        temporary_.clear();
        stored_ = true;
        return;
    }
    DropTemporary();
}

bool HttpDownloadFile::MoveToTarget() {
    struct stat target;
    const bool exists = stat(path_.c_str(), &target) == 0;
    if (exists && keep_existing_) return false;
    // The temporary was made private; a replaced file keeps what its owner set.
    if (exists) chmod(temporary_.c_str(), target.st_mode & 07777);
    if (!keep_existing_) return rename(temporary_.c_str(), path_.c_str()) == 0;
    // Another writer may have made the target meanwhile: it is not replaced.
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a link fails just the same when
    // the target exists.
    if (link(temporary_.c_str(), path_.c_str()) != 0) return false;
    unlink(temporary_.c_str());
    temporary_.clear();
    return true;
}

void HttpDownloadFile::DropTemporary() {
    if (temporary_.empty()) return;
    unlink(temporary_.c_str());
    temporary_.clear();
}

HttpSession::HttpSession(bool delete_tasks) : delete_tasks_(delete_tasks) {}

HttpSession::~HttpSession() {
    if (thread_) {
        thread_->Stop();  // waits for the thread
        thread_->Clear(this);
    }
    std::list<HttpTask*> left;
    std::set<HttpTask*> doomed;
    {
        netbase::CriticalSectionLock lock(&crit_);
        left.swap(tasks_);
        doomed.swap(doomed_);
    }
    for (HttpTask* task : left) {
        task->aborted_ = true;
        task->client().Reset();
        // Nobody else can release the tasks of a session that deletes its own.
        if (delete_tasks_) doomed.insert(task);
    }
    for (HttpTask* task : doomed) delete task;
    thread_.reset();
    pool_.reset();
    socket_server_.reset();
}

bool HttpSession::Start(HttpTask* task) {
    if (!task) return false;
    netbase::HttpClient& client = task->client();
    client.HeaderAvailable.disconnect(task);
    client.Complete.disconnect(task);
    client.Closed.disconnect(task);
    client.Complete.disconnect(this);
    task->SignalDone.disconnect(this);
    client.HeaderAvailable.connect(task, &HttpTask::OnHeaderAvailable);
    client.Complete.connect(task, &HttpTask::OnComplete);
    client.Closed.connect(task, &HttpTask::OnClosed);
    task->done_ = false;
    task->aborted_ = false;
    task->signalled_ = false;
    task->error_ = 0;
    {
        // Not crit_: the session thread takes crit_ inside the socket
        // server's lock, and the socket server's constructor takes that lock.
        netbase::CriticalSectionLock lock(&start_crit_);
        if (!thread_) {
            socket_server_ = std::make_unique<netbase::PhysicalSocketServer>();
            pool_ = std::make_unique<netbase::NewSocketPool>(socket_server_.get());
            thread_ = std::make_unique<netbase::Thread>(socket_server_.get());
            thread_->SetName("http-session");
            thread_->Start();
        }
    }
    client.Complete.connect(this, &HttpSession::OnClientComplete);
    task->SignalDone.connect(this, &HttpSession::OnTaskDone);
    client.set_pool(pool_.get());
    client.set_idle_timeout(idle_timeout_ms_);
    client.set_deadline(deadline_ms_);
    thread_->Post(this, kAddAndStart, new TaskData(task));
    return true;
}

bool HttpSession::Remove(HttpTask* task) {
    if (!task || !thread_) return false;
    if (task->done_) {
        Unlist(task);
        PostDelete(task);
        return true;
    }
    // A cancelled task reports nothing, not even the end its reset causes;
    // and it leaves the list before its deletion is posted, so the list never
    // holds a deleted task. On the session thread itself (an owner releasing
    // a task from its done signal) the client may be inside its own report:
    // the posted deletion resets it once that report has unwound.
    task->aborted_ = true;
    if (!thread_->IsCurrent()) thread_->Send(this, kReset, new TaskData(task));
    Unlist(task);
    PostDelete(task);
    return true;
}

bool HttpSession::Discard(HttpTask* task) {
    if (!task || !thread_) return false;
    task->aborted_ = true;
    Unlist(task);
    PostDelete(task);
    return true;
}

bool HttpSession::Abort(HttpTask* task) {
    if (!task || !thread_) return false;
    task->aborted_ = true;
    thread_->Send(this, kReset, new TaskData(task));
    return true;
}

size_t HttpSession::pending_count() {
    netbase::CriticalSectionLock lock(&crit_);
    return tasks_.size();
}

void HttpSession::OnMessage(netbase::Message* msg) {
    if (msg->message_id == kWatch) {
        WatchTasks();
        return;
    }
    std::unique_ptr<TaskData> data(static_cast<TaskData*>(msg->pdata));
    msg->pdata = nullptr;
    if (!data) return;
    HttpTask* task = data->data();
    switch (msg->message_id) {
    case kAddAndStart: {
        {
            netbase::CriticalSectionLock lock(&crit_);
            // Removed before it could start: it is already posted for deletion.
            if (doomed_.count(task)) return;
            tasks_.push_back(task);
        }
        task->client().Start();
        // The first check is due at the nearer of time-out and deadline.
        ScheduleWatch(task->client().CheckIdle());
        break;
    }
    case kReset:
        task->client().Reset();
        break;
    case kResetAndDelete: {
        {
            netbase::CriticalSectionLock lock(&crit_);
            if (!doomed_.erase(task)) return;
        }
        task->client().Reset();
        delete task;
        break;
    }
    default:
        break;
    }
}

void HttpSession::ScheduleWatch(int ms) {
    if (ms <= 0 || watch_posted_) return;
    watch_posted_ = true;
    thread_->PostDelayed(ms, this, kWatch);
}

void HttpSession::WatchTasks() {
    watch_posted_ = false;
    std::list<HttpTask*> tasks;
    {
        netbase::CriticalSectionLock lock(&crit_);
        tasks = tasks_;
    }
    // Deletions are posted to this thread, so every task listed here lives
    // through the loop, even one whose end a check reports.
    int next = -1;
    for (HttpTask* task : tasks) {
        const int left = task->client().CheckIdle();
        if (left >= 0 && (next < 0 || left < next)) next = left;
    }
    if (next >= 0) ScheduleWatch(std::max(next, 1));
}

void HttpSession::OnTaskDone(HttpTask* task) {
    Unlist(task);
    if (delete_tasks_) PostDelete(task);
}

void HttpSession::OnClientComplete(netbase::HttpClient*, int) {
    if (socket_server_) socket_server_->Wake();
}

void HttpSession::PostDelete(HttpTask* task) {
    {
        netbase::CriticalSectionLock lock(&crit_);
        if (!doomed_.insert(task).second) return;  // already on its way
    }
    thread_->Post(this, kResetAndDelete, new TaskData(task));
}

void HttpSession::Unlist(HttpTask* task) {
    netbase::CriticalSectionLock lock(&crit_);
    tasks_.remove(task);
}

namespace {
std::mutex g_session_mutex;
HttpSession* g_session = nullptr;
}  // namespace

HttpSession* GetHttpSession() {
    std::lock_guard<std::mutex> lock(g_session_mutex);
    if (!g_session) g_session = new HttpSession(false);
    return g_session;
}

void ReleaseHttpSession() {
    HttpSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_session_mutex);
        std::swap(session, g_session);
    }
    delete session;
}

}  // namespace orvo
