/*
 * Carries window messages between threads through one ThreadQueue per thread, created on first use
 * and closed when the thread ends. Posts, cross-thread sends, timers and a pending quit wait there
 * until the owner takes them, through Retrieve or through a pump woken by the hook. A cross-thread
 * send enters the target's queue as a SentMessage; the receiver runs the window procedure and
 * completes it on the sender's queue, where the sender waits. Each queue has its own mutex, and no
 * two queues' mutexes are held together: calls into another queue are made after unlocking.
 */
#include "platform/window/message_queue.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/tick.h"
#include "platform/window/backend.h"
#include "platform/window/queue_state.h"
#include "platform/window/window_clock.h"
#include "platform/window/window.h"

namespace platform {
namespace detail {
namespace {

// Thread ids may be reused by the kernel, so an ending thread removes itself.
struct QueueDirectory {
    std::mutex mutex;
    // Weak, so a lookup can find a queue but the directory does not keep it alive after its
    // thread.
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueDirectory& Directory() {
    static QueueDirectory* directory = new QueueDirectory;  // outlives every thread's queue
    return *directory;
}

// Its thread_local instance runs the teardown at thread end. The queue is closed first, so waiting
// senders get their failure and new posts are refused before the directory entry goes. The entry
// is erased only if it still refers to this queue.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        queue->Close();
        ForgetWindowsOf(queue.get());
        QueueDirectory& dir = Directory();
        std::lock_guard<std::mutex> lock(dir.mutex);
        auto it = dir.queues.find(queue->thread_id());
        if (it != dir.queues.end() && it->second.lock() == queue) dir.queues.erase(it);
    }
};

thread_local QueueHolder t_holder;

// Runs a message taken from this thread's queue, with no queue mutex held, so the procedure may
// itself post or send. The window is looked up again because it may have died since the send was
// submitted. Both branches call Complete, since the sender may be blocked until one does.
void Deliver(const std::shared_ptr<SentMessage>& sent) {
    std::shared_ptr<WindowRecord> window = LiveWindow(sent->hwnd);
    if (window && window->owner->IsOwnerThread()) {
        LRESULT result = CallProc(*window, sent->msg, sent->wparam, sent->lparam);
        sent->sender->Complete(*sent, true, result);
    } else {
        sent->sender->Complete(*sent, false, 0);
    }
}

}  // namespace

ThreadQueue& CurrentQueue() { return *CurrentQueueShared(); }

std::shared_ptr<ThreadQueue> CurrentQueueShared() {
    if (!t_holder.queue) {
        auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        {
            QueueDirectory& dir = Directory();
            std::lock_guard<std::mutex> lock(dir.mutex);
            // Assignment, not insertion, so an entry left under a reused thread id is replaced.
            dir.queues[queue->thread_id()] = queue;
        }
        // Must be set before OnQueueCreated: attaching the Qt pump calls CurrentQueueShared again,
        // which would otherwise create another queue.
        t_holder.queue = queue;
        OnQueueCreated(*queue);
    }
    return t_holder.queue;
}

// Gives null for a thread that has no queue or whose queue is gone. A returned queue may still be
// closed, in which case Post and Submit refuse.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id) {
    QueueDirectory& dir = Directory();
    std::lock_guard<std::mutex> lock(dir.mutex);
    auto it = dir.queues.find(thread_id);
    return it == dir.queues.end() ? nullptr : it->second.lock();
}

// Compares with the thread's holder directly and so does not create a queue for a thread that has
// none.
bool ThreadQueue::IsOwnerThread() const { return t_holder.queue.get() == this; }

// Call with mutex_ held. The hook runs under that lock, so it must not call back into the queue;
// the Qt pump's hook only posts an event to itself.
void ThreadQueue::WakeLocked() {
    wake_.notify_all();
    if (wake_hook_) wake_hook_();
}

void ThreadQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_hook_ = std::move(hook);
    // Work queued before the hook existed would otherwise get no wake-up. Timers count even when
    // not yet due, because the pump needs a turn to arm its clock for them.
    if (wake_hook_ && (!posted_.empty() || !sent_.empty() || quit_pending_ || !timers_.empty())) wake_hook_();
}

bool ThreadQueue::Post(const MSG& msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    posted_.push_back(msg);
    WakeLocked();
    return true;
}

// On false the message was not queued and nobody will complete it, so the caller must not wait for
// a reply.
bool ThreadQueue::Submit(const std::shared_ptr<SentMessage>& sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    sent_.push_back(sent);
    WakeLocked();
    return true;
}

// Called on the receiver's queue by a sender whose time-out has passed. TakeSent decides under the
// same mutex, so a message is either taken or withdrawn, not both. False means the receiver has it
// already and the sender has to wait for the outcome.
bool ThreadQueue::Withdraw(const std::shared_ptr<SentMessage>& sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    SendState state = sent->state.load();
    if (state == SendState::kWithdrawn) return true;
    if (state != SendState::kPending) return false;
    sent_.erase(std::remove(sent_.begin(), sent_.end(), sent), sent_.end());
    sent->state = SendState::kWithdrawn;
    return true;
}

// Runs on the sender's queue, called from the receiver's side. The result is stored before the
// state that announces it, and the mutex keeps the notification from falling between the waiter's
// state check and its wait.
void ThreadQueue::Complete(SentMessage& sent, bool delivered, LRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent.result = result;
    sent.state = delivered ? SendState::kDone : SendState::kFailed;
    wake_.notify_all();
}

std::shared_ptr<SentMessage> ThreadQueue::TakeSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!sent_.empty()) {
        std::shared_ptr<SentMessage> sent = std::move(sent_.front());
        sent_.pop_front();
        // Past its time-out the sender has given up on it (or is about to):
        // handing it out now would deliver it late.
        if (sent->deadline && Clock::now() > *sent->deadline) {
            // No notification is needed: the sender's own timed wait ends at the same deadline.
            sent->state = SendState::kWithdrawn;
            continue;
        }
        sent->state = SendState::kTaken;
        return sent;
    }
    return nullptr;
}

// Keeps going until none are left, including messages that arrive while one is being handled.
void ThreadQueue::HandleSentMessages() {
    while (std::shared_ptr<SentMessage> sent = TakeSent()) Deliver(sent);
}

bool ThreadQueue::TakePosted(MSG* out, bool remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (posted_.empty()) return false;
    *out = posted_.front();
    // A peek leaves the key state alone, so a key message counts once, when it is really removed.
    if (!remove) return true;
    posted_.pop_front();
    // Key state follows the key messages as they are taken, like Windows'.
    detail::NoteKeyMessage(*out);
    return true;
}

// Refuses while posted messages remain. With two posts queued and PostQuit(3) called, both posts
// are taken first, and then this yields 3.
bool ThreadQueue::TakeQuit(int* exit_code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!quit_pending_ || !posted_.empty()) return false;
    quit_pending_ = false;
    *exit_code = quit_code_;
    return true;
}

// The quit is a flag, not a queued message. PostQuit(1) followed by PostQuit(2) before it is taken
// leaves a single quit with code 2.
void ThreadQueue::PostQuit(int exit_code) {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_pending_ = true;
    quit_code_ = exit_code;
    WakeLocked();
}

// Picks the timer that has been due longest and builds its WM_TIMER on the spot. Timers follow
// WindowClockNow(), whereas send time-outs use Clock::now().
bool ThreadQueue::TakeDueTimer(MSG* out, bool remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    Clock::time_point now = WindowClockNow();
    Timer* due = nullptr;
    for (Timer& t : timers_)
        if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (!due) return false;
    *out = MSG{due->hwnd, WM_TIMER, due->id, 0, GetTickCount(), {}};
    // Counted from now, not from the old due time, so missed periods do not pile up: a 100 ms
    // timer due at 100 but taken at 350 fires once and is next due at 450.
    if (remove) due->due = now + due->interval;
    return true;
}

// A pending quit is not counted. SettleMessageQueue turns the Qt pump until this is false, and
// with no Run() active the pump leaves the quit in place, so counting it would use up every turn.
bool ThreadQueue::HasWork() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty() || !sent_.empty()) return true;
    const Clock::time_point now = WindowClockNow();
    for (const Timer& t : timers_)
        if (t.due <= now) return true;
    return false;
}

// Empty without timers. The time may already have passed; the pump then arms a zero wait.
std::optional<Clock::time_point> ThreadQueue::NextTimerDue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Clock::time_point> next;
    for (const Timer& t : timers_)
        if (!next || t.due < *next) next = t.due;
    return next;
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms) {
    constexpr UINT kMinimumElapse = 10;
    // Short periods are raised to the minimum: 1 becomes 10 ms, while 250 stays 250 ms.
    std::chrono::milliseconds interval(std::max(elapse_ms, kMinimumElapse));
    std::lock_guard<std::mutex> lock(mutex_);
    Clock::time_point due = WindowClockNow() + interval;
    // A timer is identified by window and id together, so two windows may use the same id. A match
    // is restarted with a full new interval.
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != timers_.end()) {
        it->interval = interval;
        it->due = due;
    } else {
        timers_.push_back(Timer{hwnd, id, interval, due});
    }
    WakeLocked();  // a Qt-driven queue re-arms its clock
    return id;
}

// WM_TIMER messages are built on demand and not queued, so erasing the entry leaves none behind.
// The wake lets a Qt pump re-arm its clock for the timers that remain.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    WakeLocked();
    return true;
}

void ThreadQueue::PurgeWindow(HWND hwnd) {
    std::vector<std::shared_ptr<SentMessage>> failed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                      posted_.end());
        for (auto it = sent_.begin(); it != sent_.end();) {
            // Marked as taken under the lock, so a sender timing out at this moment cannot
            // withdraw it and instead waits for the Complete below.
            if ((*it)->hwnd == hwnd) {
                (*it)->state = SendState::kTaken;
                failed.push_back(std::move(*it));
                it = sent_.erase(it);
            } else {
                ++it;
            }
        }
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                      timers_.end());
    }
    // Done after unlocking because Complete locks the sender's queue. Two threads purging windows
    // with sends from each other could otherwise deadlock.
    for (auto& sent : failed) sent->sender->Complete(*sent, false, 0);
}

// Runs on the sender's own queue; target is needed only to withdraw the message. The state is
// checked again after every wake-up, since posts and other sends signal the same condition.
bool ThreadQueue::WaitForReply(const std::shared_ptr<SentMessage>& sent, ThreadQueue& target, bool block) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Once the time-out passed and the receiver is already handling the
    // message, we wait for its result but serve sends again, so a handler that
    // sends back to us cannot hang both threads.
    bool past_deadline = false;
    for (;;) {
        switch (sent->state.load()) {
        case SendState::kDone:
            return true;
        case SendState::kFailed:
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        case SendState::kWithdrawn:
            SetLastError(ERROR_TIMEOUT);
            return false;
        default:
            break;
        }
        if ((!block || past_deadline) && !sent_.empty()) {
            lock.unlock();
            // TakeSent can return null although sent_ was not empty, because it discards expired
            // messages. One message is served per pass, so a reply that came in meanwhile is
            // noticed before the next.
            if (std::shared_ptr<SentMessage> incoming = TakeSent()) Deliver(incoming);
            lock.lock();
            continue;
        }
        if (sent->deadline && !past_deadline) {
            if (Clock::now() >= *sent->deadline) {
                // Withdraw locks the target's mutex, so ours is released first; two threads timing
                // out on each other would otherwise block. With a 100 ms time-out, a message still
                // queued at 100 is withdrawn and fails, while one taken at 90 sets past_deadline
                // and is awaited without limit.
                lock.unlock();
                bool withdrawn = target.Withdraw(sent);
                lock.lock();
                if (withdrawn) {
                    SetLastError(ERROR_TIMEOUT);
                    return false;
                }
                past_deadline = true;
                continue;
            }
            wake_.wait_until(lock, *sent->deadline);
        } else {
            wake_.wait(lock);
        }
    }
}

// Each pass tries sent messages, posted ones, the quit and then due timers, and starts over after
// a wait. With wait set it returns only once it has a message.
bool ThreadQueue::Retrieve(MSG* out, bool wait, bool remove) {
    for (;;) {
        HandleSentMessages();
        if (TakePosted(out, remove)) return true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_pending_ && posted_.empty()) {
                *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, GetTickCount(), {}};
                // A peek reports the quit but leaves it pending for a later call.
                if (remove) quit_pending_ = false;
                return true;
            }
        }
        if (TakeDueTimer(out, remove)) return true;
        if (!wait) return false;
        // Read before locking, since NextTimerDue takes the mutex itself.
        std::optional<Clock::time_point> next_timer = NextTimerDue();
        std::unique_lock<std::mutex> lock(mutex_);
        // Something may have arrived since the checks above, and its notification is already
        // spent. Without this second look under the lock the thread could sleep with work queued.
        if (!sent_.empty() || !posted_.empty() || quit_pending_) continue;
        if (next_timer)
            wake_.wait_until(lock, *next_timer);
        else
            wake_.wait(lock);
    }
}

void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Moved out so the senders can be completed after unlocking, as in PurgeWindow. Their
        // waits end with ERROR_INVALID_WINDOW_HANDLE.
        pending.swap(sent_);
        posted_.clear();
        timers_.clear();
        wake_hook_ = nullptr;
    }
    for (auto& sent : pending) {
        sent->state = SendState::kTaken;
        sent->sender->Complete(*sent, false, 0);
    }
}

}  // namespace detail

using detail::Clock;
using detail::CurrentQueue;
using detail::LiveWindow;

DWORD GetCurrentThreadId() {
    // Cached per thread, so the system call is made once in each thread.
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), msg, wparam, lparam);
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(hwnd);
    if (!window || !window->owner->Post(MSG{hwnd, msg, wparam, lparam, GetTickCount(), {}})) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessage(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Posting to the calling thread creates its queue if needed; another thread must already have
    // one.
    std::shared_ptr<detail::ThreadQueue> queue =
        thread_id == GetCurrentThreadId() ? detail::CurrentQueueShared() : detail::QueueOfThread(thread_id);
    if (!queue || !queue->Post(MSG{nullptr, msg, wparam, lparam, GetTickCount(), {}})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exit_code) { CurrentQueue().PostQuit(exit_code); }

namespace {

// Shared by both send calls. On the owner's thread the procedure is called directly, ahead of
// anything queued and without regard to the time-out. *result stays 0 on every failure.
bool Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, std::optional<UINT> timeout_ms, bool block,
          LRESULT* result) {
    *result = 0;
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (window->owner->IsOwnerThread()) {
        *result = detail::CallProc(*window, msg, wparam, lparam);
        return true;
    }
    // The reply arrives on the sender's queue, so a thread that has none gets one here.
    std::shared_ptr<detail::ThreadQueue> self = detail::CurrentQueueShared();
    auto sent = std::make_shared<detail::SentMessage>();
    sent->hwnd = hwnd;
    sent->msg = msg;
    sent->wparam = wparam;
    sent->lparam = lparam;
    // The deadline is absolute and fixed before Submit, so time spent in the receiver's queue
    // counts. All fields must be filled by then, because the receiver may read them at once.
    if (timeout_ms) sent->deadline = Clock::now() + std::chrono::milliseconds(*timeout_ms);
    sent->sender = self;
    if (!window->owner->Submit(sent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    bool ok = self->WaitForReply(sent, *window->owner, block);
    sent->sender.reset();
    if (ok) *result = sent->result;
    return ok;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    // The success flag can be dropped, as result is already 0 on failure. Without a time-out this
    // waits until the message is completed.
    Send(hwnd, msg, wparam, lparam, std::nullopt, false, &result);
    return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                           DWORD_PTR* result) {
    LRESULT value = 0;
    // Only SMTO_BLOCK is looked at in flags. The return value tells a failed send from a procedure
    // that answered 0.
    bool ok = Send(hwnd, msg, wparam, lparam, timeout_ms, (flags & SMTO_BLOCK) != 0, &value);
    if (result) *result = ok ? static_cast<DWORD_PTR>(value) : 0;
    return ok ? 1 : 0;
}

BOOL GetMessage(MSG* msg) {
    CurrentQueue().Retrieve(msg, true, true);
    // Tested by message number, so a WM_QUIT sent through PostThreadMessage ends the loop too.
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Handles waiting sent messages even when it finds nothing to return. Unlike GetMessage it returns
// TRUE for WM_QUIT, so callers must check for it themselves.
BOOL PeekMessage(MSG* msg, UINT remove_flags) {
    return CurrentQueue().Retrieve(msg, false, (remove_flags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    // Messages posted to a thread carry no window; only a filter or the loop itself can act on
    // them.
    if (!msg || !msg->hwnd) return 0;
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(msg->hwnd);
    // A post whose window died, or a message of another thread's window, goes nowhere.
    if (!window || !window->owner->IsOwnerThread()) return 0;
    return detail::CallProc(*window, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms) {
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The timer lives in the owner's queue and fires when that thread retrieves messages, so other
    // threads are refused.
    if (!window->owner->IsOwnerThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return window->owner->SetTimer(hwnd, id, elapse_ms);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(hwnd);
    // Unlike SetTimer, this sets no error code when it refuses.
    if (!window || !window->owner->IsOwnerThread()) return FALSE;
    return window->owner->KillTimer(hwnd, id) ? TRUE : FALSE;
}

}  // namespace platform
