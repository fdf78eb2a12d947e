/*
 * Queues song downloads and runs them on one network thread, moving each task between the waiting,
 * running, stopped and failed lists under crit_. Public calls change the lists at once and post a
 * message; OnMessage then starts, stops or deletes the task on the network thread. Tick feeds
 * waiting tasks in, and OnTaskFinished keeps a failed download for a resume or dooms the task. A
 * doomed task belongs to doomed_ until its message, or the destructor, deletes it. The shared
 * instance asks for cookies when it is made, and later requests send what arrived.
 */
#include "online/file_downloader.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

#include "base/physical_socket_server.h"
#include "base/socket_pool.h"
#include "base/worker_thread.h"
#include "online/service_addresses.h"

namespace orvo {

namespace {

using TaskData = netbase::TypedMessageData<DownloadTask*>;

// Every download says this; the cookie request says the service's own name.
constexpr char kDownloadAgent[] = "orvo";
constexpr char kCookieAgent[] = "kelda";

// A target with a ".." component could leave the folder it was named in.
bool LeavesItsFolder(const std::string& file) {
    size_t start = 0;
    // The <= ends the loop: without a further slash, end is the size and start becomes size + 1.
    while (start <= file.size()) {
        size_t end = file.find('/', start);
        if (end == std::string::npos) end = file.size();
        // Whole components are compared: "a/../b" is refused, "a..b/c" passes.
        if (std::string_view(file).substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

FileDownloader::FileDownloader(DownloadService service) : service_(std::move(service)) {}

// Shutdown comes first, so no handler uses a task while it is deleted here. The set covers tasks
// whose deletion message was never handled and holds each pointer once. Tasks go before the pool
// they were given, and the thread and pool before the socket server they were built on.
FileDownloader::~FileDownloader() {
    Shutdown();
    std::set<DownloadTask*> tasks(doomed_.begin(), doomed_.end());
    for (const TaskList* list : {&running_, &waiting_, &stopped_, &failed_}) tasks.insert(list->begin(), list->end());
    for (DownloadTask* task : tasks) delete task;
    thread_.reset();
    pool_.reset();
    socket_server_.reset();
}

// Keeps scheme, host and port of the script address and asks for the root path; an address that
// does not parse is returned unchanged.
std::string FileDownloader::CookieUrl() const {
    const netbase::Url address(service_.script);
    if (!address.valid()) return service_.script;
    return std::string(address.secure() ? "https://" : "http://") + address.host() + ":" +
           std::to_string(address.port()) + "/";
}

// Callers hold crit_, so two of them cannot both create the thread. The socket server comes first
// because pool and thread are built on it.
void FileDownloader::EnsureThread() {
    if (thread_) return;
    socket_server_ = std::make_unique<netbase::PhysicalSocketServer>();
    pool_ = std::make_unique<netbase::NewSocketPool>(socket_server_.get());
    thread_ = std::make_unique<netbase::Thread>(socket_server_.get());
    thread_->SetName("downloader");
    thread_->Start();
}

void FileDownloader::FetchCookies() {
    auto task = std::make_unique<DownloadTask>(kCookieAgent, true);
    task->PrepareCookieRequest(CookieUrl(), service_.home);
    task->SignalHeaders.connect(this, &FileDownloader::OnCookieHeaders);
    task->SignalFinalState.connect(this, &FileDownloader::OnTaskFinished);
    netbase::CriticalSectionLock lock(&crit_);
    if (shut_down_) return;
    EnsureThread();
    // One cookie request at a time, and none once a jar exists; the unused task is freed by its
    // unique_ptr. A request that failed before its headers came leaves no jar, so a later call may
    // try again.
    if (cookie_jar_ || cookie_task_) return;
    cookie_task_ = task.get();
    task->set_pool(pool_.get());
    running_.push_back(task.get());
    // Marks a task whose kRun is still queued; OnMessage runs it only if it is still listed here.
    starting_.push_back(task.get());
    Post(kRun, task.release());
}

bool FileDownloader::Download(const std::string& url, const std::string& file) {
    if (url.empty() || file.empty() || LeavesItsFolder(file)) return false;
    auto task = std::make_unique<DownloadTask>(kDownloadAgent, false);
    {
        // Checked and queued at once, so one URL never runs twice.
        netbase::CriticalSectionLock lock(&crit_);
        // A known URL is refused without a signal, so the state already shown for it stays; a file
        // that cannot be opened is reported as failed below.
        if (shut_down_ || Known(url)) return false;
        // Prepare emits the waiting state itself, but nothing is connected yet, so receivers hear
        // it once, from below and outside the lock.
        if (task->Prepare(url, file, service_.home)) {
            task->SignalLength.connect(this, &FileDownloader::OnTaskLength);
            task->SignalProgress.connect(this, &FileDownloader::OnTaskProgress);
            task->SignalStateChange.connect(this, &FileDownloader::OnTaskStateChange);
            waiting_.push_back(task.release());
        }
    }
    // The pointer is empty only if release() handed the task to waiting_.
    const bool queued = !task;
    SignalDownloadState(url, queued ? kDownloadWaiting : kDownloadFailed);
    return queued;
}

// Starts at most one download per call, oldest first. The cookie task sits in running_ too and
// counts towards the limit.
void FileDownloader::Tick(float) {
    netbase::CriticalSectionLock lock(&crit_);
    if (shut_down_ || waiting_.empty() || running_.size() >= kRunningLimit) return;
    EnsureThread();
    DownloadTask* task = waiting_.front();
    waiting_.pop_front();
    // Connected only when the task leaves waiting_; a stopped or failed task keeps the connection
    // for its resume.
    task->SignalFinalState.connect(this, &FileDownloader::OnTaskFinished);
    task->set_pool(pool_.get());
    // Running from now on, so Stop and Cancel find it before it starts.
    running_.push_back(task);
    starting_.push_back(task);
    Post(kRun, task);
}

// Only a running download can be stopped; for a waiting one this returns false.
bool FileDownloader::Stop(const std::string& url) {
    netbase::CriticalSectionLock lock(&crit_);
    if (shut_down_) return false;
    DownloadTask* task = Take(running_, url);
    if (!task) return false;
    if (task->cookie_task()) {
        running_.push_back(task);
        return false;
    }
    // A kRun still queued now does nothing, so the task cannot start after it was stopped.
    Drop(starting_, task);
    stopped_.push_back(task);
    Post(kStop, task);
    return true;
}

// Looks among the stopped tasks first, then the failed ones. The running limit is not consulted
// here, so running_ may pass it, and Tick holds back until it has dropped below.
bool FileDownloader::Resume(const std::string& url) {
    netbase::CriticalSectionLock lock(&crit_);
    if (shut_down_) return false;
    TaskList* from = &stopped_;
    DownloadTask* task = Take(stopped_, url);
    if (!task) task = Take(*(from = &failed_), url);
    if (!task) return false;
    if (task->cookie_task()) {
        from->push_back(task);
        return false;
    }
    running_.push_back(task);
    // The thread exists already: a task gets into stopped_ or failed_ only after being in
    // running_.
    Post(kResume, task);
    return true;
}

bool FileDownloader::Cancel(const std::string& url) {
    netbase::CriticalSectionLock lock(&crit_);
    if (shut_down_) return false;
    for (TaskList* list : {&running_, &waiting_, &stopped_, &failed_}) {
        DownloadTask* task = Take(*list, url);
        if (!task) continue;
        if (task == cookie_task_) cookie_task_ = nullptr;
        Drop(starting_, task);
        doomed_.insert(task);
        // A waiting task may be cancelled before any download has started the thread.
        EnsureThread();
        Post(kCancelAndDelete, task);
        return true;
    }
    return false;
}

void FileDownloader::Shutdown() {
    {
        netbase::CriticalSectionLock lock(&crit_);
        if (shut_down_) return;
        // Set under the lock before the thread stops: public calls that would post check it, and
        // EnsureThread is no longer reached, so thread_ can be read below without the lock.
        shut_down_ = true;
    }
    if (!thread_) return;
    // Called without crit_, which a handler still at work may need in order to finish.
    thread_->Stop();
    thread_->Clear(this);
}

bool FileDownloader::fetching_cookies() {
    netbase::CriticalSectionLock lock(&crit_);
    return cookie_task_ != nullptr;
}

size_t FileDownloader::running_count() {
    netbase::CriticalSectionLock lock(&crit_);
    return running_.size();
}

size_t FileDownloader::waiting_count() {
    netbase::CriticalSectionLock lock(&crit_);
    return waiting_.size();
}

size_t FileDownloader::stopped_count() {
    netbase::CriticalSectionLock lock(&crit_);
    return stopped_.size();
}

size_t FileDownloader::failed_count() {
    netbase::CriticalSectionLock lock(&crit_);
    return failed_.size();
}

void FileDownloader::OnMessage(netbase::Message* msg) {
    // Takes over the payload, so each return below frees it. kWatch carries none and is therefore
    // handled before the null check.
    std::unique_ptr<TaskData> data(static_cast<TaskData*>(msg->pdata));
    msg->pdata = nullptr;
    if (msg->message_id == kWatch) {
        WatchRunning();
        return;
    }
    if (!data) return;
    DownloadTask* task = data->data();
    switch (msg->message_id) {
    case kRun: {
        {
            // Stopped or cancelled before it could start.
            netbase::CriticalSectionLock lock(&crit_);
            if (!Drop(starting_, task)) return;
        }
        RunOnThread(task, false);
        break;
    }
    case kCancelAndDelete:
        // The task has left running_, so OnTaskFinished ignores the end this causes; receivers
        // learn of it through OnTaskStateChange.
        task->Cancel();
        {
            netbase::CriticalSectionLock lock(&crit_);
            doomed_.erase(task);
        }
        delete task;
        break;
    case kStop:
        StopOnThread(task);
        break;
    case kResume:
        RunOnThread(task, true);
        break;

    case kResetAndDelete: {
        {
            netbase::CriticalSectionLock lock(&crit_);
            // The pointer is only looked up, not followed, until doomed_ confirms it.
            if (!doomed_.erase(task)) return;
        }
        task->Reset();
        delete task;
        break;
    }
    default:
        break;
    }
}

void FileDownloader::RunOnThread(DownloadTask* task, bool resume) {
    task->set_idle_timeout(idle_timeout_ms_);
    // Song downloads may take as long as they make progress; the cookie
    // answer is small and gets a deadline.
    task->set_deadline(task->cookie_task() ? cookie_deadline_ms_.load() : 0);
    task->set_unknown_length_cap(unknown_length_cap_);
    task->set_cookie_domain(service_.cookie_domain);
    // Either call may end the exchange before returning. OnTaskFinished only posts the deletion,
    // so the task is still valid for CheckIdle below.
    if (resume)
        task->Resume(service_.home, CookieHeader());
    else
        task->Run(CookieHeader());
    // The first check is due at the nearer of time-out and deadline.
    ScheduleWatch(task->CheckIdle());
}

// Keeps at most one kWatch pending; the flag is touched only on the network thread and needs no
// lock.
void FileDownloader::ScheduleWatch(int ms) {
    if (ms <= 0 || watch_posted_) return;
    watch_posted_ = true;
    thread_->PostDelayed(ms, this, kWatch);
}

void FileDownloader::WatchRunning() {
    watch_posted_ = false;
    TaskList running;
    {
        netbase::CriticalSectionLock lock(&crit_);
        running = running_;
    }
    // Checked outside the lock: an end reports through OnTaskFinished, which
    // takes it. Deletions are posted to this thread, so every task copied
    // here lives through the loop.
    int next = -1;
    for (DownloadTask* task : running) {
        const int left = task->CheckIdle();
        // Finds the nearest due time and passes over negative results: 4000, -1 and 1500 give
        // 1500.
        if (left >= 0 && (next < 0 || left < next)) next = left;
    }
    // ScheduleWatch ignores 0, which would end the watch while tasks still run, so 0 becomes 1.
    if (next >= 0) ScheduleWatch(std::max(next, 1));
}

// A download that ended between Stop and this message keeps its end: done
// or failed, never "stopped" with its file already in place.
void FileDownloader::StopOnThread(DownloadTask* task) {
    const int state = task->state();
    if (state != kDownloadDone && state != kDownloadFailed) {
        task->Stop();
        return;
    }
    {
        netbase::CriticalSectionLock lock(&crit_);
        // A Resume or Cancel has taken the task since; its own message follows and deals with it.
        if (!Drop(stopped_, task)) return;
        if (state == kDownloadFailed) {
            failed_.push_back(task);
        } else {
            doomed_.insert(task);
            Post(kResetAndDelete, task);
        }
    }
    // OnTaskFinished did not report this end, as Stop had already taken the task out of running_.
    // The task is still readable: its deletion runs later on this same thread.
    SignalDownloadState(task->url(), state);
}

void FileDownloader::OnTaskFinished(DownloadTask* task, int state) {
    if (state == kDownloadStopped) return;
    std::string url;
    {
        netbase::CriticalSectionLock lock(&crit_);
        // A task can report its end twice, from the exchange and from the closed connection; only
        // the first finds it in running_.
        if (!Drop(running_, task)) return;
        Drop(starting_, task);
        if (task == cookie_task_) cookie_task_ = nullptr;
        // A failed cookie request is not kept for a resume: the downloads go
        // on without cookies.
        if (state == kDownloadFailed && !task->cookie_task()) {
            failed_.push_back(task);  // it can be resumed
        } else {
            doomed_.insert(task);
            // Posted, not done here, because this runs inside a signal of the task itself.
            Post(kResetAndDelete, task);
        }
        url = task->url();
    }
    // Told outside the lock: the receivers take the download list's lock.
    SignalDownloadState(url, state);
}

void FileDownloader::OnCookieHeaders(DownloadTask* task) {
    netbase::CriticalSectionLock lock(&crit_);
    // Made even if the answer sets no cookie, which keeps FetchCookies from asking again.
    if (!cookie_jar_) cookie_jar_ = std::make_unique<CookieJar>();
    const auto range = task->response().HeaderRange(netbase::HH_SET_COOKIE);
    for (auto it = range.first; it != range.second; ++it) cookie_jar_->AddSetCookie(it->second.c_str());
}

void FileDownloader::OnTaskLength(DownloadTask* task, int64_t length) { SignalDownloadSize(task->url(), length); }

void FileDownloader::OnTaskProgress(DownloadTask* task, float percent) {
    SignalDownloadPercent(task->url(), percent);
}

// Carries downloading, stopped and cancelled; done and failed come through OnTaskFinished or
// StopOnThread.
void FileDownloader::OnTaskStateChange(DownloadTask* task, int state) { SignalDownloadState(task->url(), state); }

void FileDownloader::Post(uint32_t id, DownloadTask* task) { thread_->Post(this, id, new TaskData(task)); }

// Empty until the cookie answer is in; Run then sends no Cookie header.
std::string FileDownloader::CookieHeader() {
    netbase::CriticalSectionLock lock(&crit_);
    return cookie_jar_ ? cookie_jar_->BuildCookieHeader(service_.cookie_domain, "/") : std::string();
}

bool FileDownloader::Known(const std::string& url) {
    for (const TaskList* list : {&running_, &waiting_, &stopped_, &failed_})
        for (const DownloadTask* task : *list)
            if (task->url() == url) return true;
    return false;
}

// The caller holds crit_ and must put the task into another list or doomed_, as the destructor
// deletes only what it finds there.
DownloadTask* FileDownloader::Take(TaskList& list, const std::string& url) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const DownloadTask* t) { return t->url() == url; });
    if (it == list.end()) return nullptr;
    DownloadTask* task = *it;
    list.erase(it);
    return task;
}

// The result tells the caller whether the task was still its to handle.
bool FileDownloader::Drop(TaskList& list, DownloadTask* task) {
    const auto it = std::find(list.begin(), list.end(), task);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

namespace {
std::mutex g_downloader_mutex;
FileDownloader* g_downloader = nullptr;
}  // namespace

FileDownloader* GetFileDownloader() {
    std::lock_guard<std::mutex> lock(g_downloader_mutex);
    if (!g_downloader) {
        g_downloader = new FileDownloader({online::ServiceAddress(online::kMusicScript),
                                           online::ServiceAddress(online::kMusicHome),
                                           online::ServiceAddress(online::kCookieDomain)});
        g_downloader->FetchCookies();
    }
    return g_downloader;
}

// The pointer stays set, so GetFileDownloader goes on returning the stopped object, which refuses
// new downloads.
void ShutdownFileDownloader() {
    std::lock_guard<std::mutex> lock(g_downloader_mutex);
    if (g_downloader) g_downloader->Shutdown();
}

}  // namespace orvo
