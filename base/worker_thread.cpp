#include "base/worker_thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/time.h"
#include "platform/thread.h"

namespace netbase {

namespace detail {

// What outlives a Thread object for those who may still have to stop it: the
// OS thread and whether it runs.
struct ThreadControl {
    std::mutex mutex;          // guards `thread`
    Thread* thread = nullptr;  // null once the Thread is being destroyed
    ThreadRegistry* registry = nullptr;
    std::mutex join_mutex;
    std::thread os;
    std::atomic<bool> started{false};
    // An OS thread serves this queue: a started thread inside Run, or a
    // wrapped thread while it is current.
    std::atomic<bool> running{false};

    void Join() {
        std::lock_guard<std::mutex> lock(join_mutex);
        if (!os.joinable() || os.get_id() == std::this_thread::get_id()) return;
        os.join();
        started = false;
    }
};

}  // namespace detail

namespace {

thread_local Thread* t_current = nullptr;

// The thread that initialises the library (the UI thread) gets its Thread
// before main runs.
[[maybe_unused]] const bool g_registry_ready = (ThreadRegistry::Instance(), true);

}  // namespace

// ---- ThreadRegistry -------------------------------------------------------------

ThreadRegistry& ThreadRegistry::Instance() {
    static ThreadRegistry registry;
    return registry;
}

ThreadRegistry::ThreadRegistry() {
    auto* main = new AutoThread(nullptr, this);
    main_thread_.reset(main);
}

ThreadRegistry::~ThreadRegistry() {
    StopAll();
    main_thread_.reset();
}

void ThreadRegistry::StopAllThreads() { Instance().StopAll(); }

void ThreadRegistry::StopAll() {
    // The calling thread serves no sends from now on: a thread that waits on
    // it would otherwise never end, and the join below would wait for ever.
    if (Thread* self = Thread::Current()) self->ReleasePendingSends(nullptr, kMessageIdAny, true);
    std::vector<std::shared_ptr<detail::ThreadControl>> threads;
    {
        CriticalSectionLock lock(&crit_);
        threads.assign(threads_.begin(), threads_.end());
    }
    for (auto& c : threads) {
        if (!c->started) continue;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            // Only the base part: a derived class may be half destroyed.
            if (c->thread) c->thread->MessageQueue::Quit();
        }
        c->Join();
    }
}

void ThreadRegistry::Add(const std::shared_ptr<detail::ThreadControl>& control) {
    CriticalSectionLock lock(&crit_);
    threads_.push_back(control);
}

void ThreadRegistry::Remove(const std::shared_ptr<detail::ThreadControl>& control) {
    CriticalSectionLock lock(&crit_);
    threads_.remove(control);
}

// ---- Thread -------------------------------------------------------------------------

Thread::Thread(SocketServer* ss) : Thread(ss, &ThreadRegistry::Instance()) {}

Thread::Thread(SocketServer* ss, ThreadRegistry* registry)
    : MessageQueue(ss), control_(std::make_shared<detail::ThreadControl>()) {
    control_->thread = this;
    control_->registry = registry;
    registry->Add(control_);
}

Thread::~Thread() {
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->thread = nullptr;
    }
    Stop();
    ClearIfCurrent();
    if (registered_) {
        Unregister();
        Clear(nullptr, kMessageIdAny);
    }
    ReleasePendingSends(nullptr, kMessageIdAny, true);
    control_->registry->Remove(control_);
}

Thread* Thread::Current() { return t_current; }

bool Thread::started() const { return control_->started; }

void Thread::SetAsCurrent() {
    t_current = this;
    control_->running = true;
}

void Thread::ClearIfCurrent() {
    if (t_current != this) return;
    t_current = nullptr;
    ReleasePendingSends(nullptr, kMessageIdAny, true);
}

bool Thread::Start() {
    if (control_->started) return false;
    // At exit, threads still running are stopped before the objects built
    // before this point (the registries among them) are destroyed.
    static const bool stop_at_exit = std::atexit(&ThreadRegistry::StopAllThreads) == 0;
    (void)stop_at_exit;
    control_->running = true;
    control_->started = true;
    try {
        control_->os = std::thread(&Thread::Entry, this);
    } catch (const std::system_error&) {
        control_->running = false;
        control_->started = false;
        stop_ = true;
        return false;
    }
    return true;
}

void Thread::Entry(Thread* thread) {
    t_current = thread;
    platform::SetCurrentThreadName(thread->name_);
    if (thread->priority_ == PRIORITY_IDLE) {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    }
    thread->Run();
    // Nobody serves this queue any more: senders still waiting go home.
    thread->ReleasePendingSends(nullptr, kMessageIdAny, true);
    t_current = nullptr;
}

void Thread::Stop() {
    MessageQueue::Quit();
    Join();
}

void Thread::Join() { control_->Join(); }

void Thread::Run() { PumpMessages(-1); }

bool Thread::PumpMessages(int cms) {
    const uint32_t start = TickNow();
    for (;;) {
        const int left = cms < 0 ? -1 : std::max(0, cms - TicksSince(start));
        Message msg;
        if (!Get(&msg, left)) return false;
        Dispatch(&msg);
        if (cms >= 0 && TicksSince(start) >= cms) return true;
    }
}

void Thread::Send(MessageHandler* handler, uint32_t id, MessageData* data) {
    if (stop_) {
        delete data;
        return;
    }
    Message msg;
    msg.phandler = handler;
    msg.message_id = id;
    msg.pdata = data;
    if (IsCurrent()) {
        handler->OnMessage(&msg);
        return;
    }
    if (!control_->running) {
        delete data;
        return;
    }
    std::unique_ptr<AutoThread> wrapper;
    if (!Current()) wrapper = std::make_unique<AutoThread>();
    Thread* current = Current();

    bool done = false;
    EnsureRegistered();
    crit_.Enter();
    if (!control_->running) {
        crit_.Leave();
        delete data;
        return;
    }
    sends_.push_back({current, msg, &done});
    has_sends_ = true;
    crit_.Leave();
    ss_->Wake();

    bool waited = false;
    for (;;) {
        // `done` is set, and the sender woken, under this queue's lock; once
        // it reads true here the other side no longer touches this sender.
        crit_.Enter();
        const bool finished = done;
        crit_.Leave();
        if (finished) break;
        // Serve sends addressed to the caller meanwhile: two threads sending
        // to each other do not deadlock.
        current->RunPendingSends();
        current->socketserver()->Wait(-1, false);
        waited = true;
    }
    // The waits above may have eaten the wake-up of a post for the caller.
    if (waited) current->socketserver()->Wake();
}

void Thread::RunPendingSends() {
    if (!has_sends_) return;
    crit_.Enter();
    while (!sends_.empty()) {
        PendingSend ps = sends_.front();
        sends_.pop_front();
        crit_.Leave();
        ps.msg.phandler->OnMessage(&ps.msg);
        crit_.Enter();
        *ps.done = true;
        ps.sender->socketserver()->Wake();
    }
    has_sends_ = false;
    crit_.Leave();
}

void Thread::ReleasePendingSends(MessageHandler* handler, uint32_t id, bool stop_serving) {
    std::vector<MessageData*> dropped;
    {
        CriticalSectionLock lock(&crit_);
        if (stop_serving) control_->running = false;
        for (auto it = sends_.begin(); it != sends_.end();) {
            const bool match = (!handler || it->msg.phandler == handler) &&
                               (id == kMessageIdAny || it->msg.message_id == id);
            if (!match) {
                ++it;
                continue;
            }
            dropped.push_back(it->msg.pdata);
            *it->done = true;
            it->sender->socketserver()->Wake();
            it = sends_.erase(it);
        }
    }
    for (MessageData* data : dropped) delete data;
}

void Thread::Clear(MessageHandler* handler, uint32_t id) {
    ReleasePendingSends(handler, id, false);
    MessageQueue::Clear(handler, id);
}

// ---- AutoThread ---------------------------------------------------------------------

AutoThread::AutoThread(SocketServer* ss) : Thread(ss) {
    if (!Current()) SetAsCurrent();
}

AutoThread::AutoThread(SocketServer* ss, ThreadRegistry* registry) : Thread(ss, registry) {
    if (!Current()) SetAsCurrent();
}

AutoThread::~AutoThread() { ClearIfCurrent(); }

}  // namespace netbase
