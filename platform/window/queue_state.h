// Internal to the window layer: the window registry's records and the
// per-thread queue that window.cpp, message_queue.cpp and message_loop.cpp share.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace platform::detail {

using Clock = std::chrono::steady_clock;

class ThreadQueue;

struct WindowRecord {
    HWND hwnd = nullptr;
    std::wstring class_name;
    std::wstring title;
    HWND parent = nullptr;  // HWND_MESSAGE, nullptr (top level) or the parent window
    DWORD style = 0;
    DWORD ex_style = 0;
    // Position and size relative to the parent's client area (to the screen
    // for top-level windows). Windows have no non-client area, so the client
    // area is the whole rectangle. Set at creation, before the handle is
    // published.
    RECT rect;
    UINT_PTR control_id = 0;  // WS_CHILD windows: the menu argument of CreateWindowEx
    std::shared_ptr<ThreadQueue> owner;
    std::atomic<WNDPROC> proc{nullptr};
    std::atomic<LONG_PTR> user_data{0};
    std::atomic<bool> alive{true};
    bool destroying = false;  // owner thread only
};

// The record of a live window, or nullptr (sets ERROR_INVALID_WINDOW_HANDLE).
std::shared_ptr<WindowRecord> LiveWindow(HWND hwnd);
// Marks every window of an ending thread dead, without calling their procedures.
void ForgetWindowsOf(const ThreadQueue* queue);
// Calls the window's procedure on the owner's thread.
LRESULT CallProc(const WindowRecord& window, UINT msg, WPARAM wparam, LPARAM lparam);

enum class SendState { kPending, kTaken, kDone, kFailed, kWithdrawn };

// A message sent across threads. The receiver's queue lock guards the moves out
// of kPending; the sender's queue lock guards the moves to kDone and kFailed,
// which wake the sender.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::optional<Clock::time_point> deadline;
    std::atomic<SendState> state{SendState::kPending};
    LRESULT result = 0;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    std::chrono::milliseconds interval{0};
    Clock::time_point due;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD thread_id) : thread_id_(thread_id) {}
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD thread_id() const { return thread_id_; }

    // Any thread. False once the owning thread has ended.
    bool Post(const MSG& msg);
    bool Submit(const std::shared_ptr<SentMessage>& sent);
    // Takes back a sent message nobody has begun to handle; true when it did.
    bool Withdraw(const std::shared_ptr<SentMessage>& sent);
    // Records the outcome of a message this queue's thread sent, and wakes it.
    void Complete(SentMessage& sent, bool delivered, LRESULT result);

    // Owner thread only.
    bool IsOwnerThread() const;
    // The next sent message to handle (marked taken); messages past their
    // time-out are withdrawn on the way and never handed out.
    std::shared_ptr<SentMessage> TakeSent();
    bool TakePosted(MSG* out, bool remove);
    bool TakeQuit(int* exit_code);  // only when no posted message is left
    bool TakeDueTimer(MSG* out, bool remove);
    std::optional<Clock::time_point> NextTimerDue() const;
    // Something posted or sent is waiting, or a timer is due.
    bool HasWork() const;
    void PostQuit(int exit_code);
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    // Drops the timers and queued messages of a window that died (its pending
    // sends fail).
    void PurgeWindow(HWND hwnd);
    // Handles every message sent to this thread so far.
    void HandleSentMessages();
    // Waits for a reply to `sent` (submitted to `target`), handling messages
    // sent to this thread meanwhile unless `block` and before the time-out.
    bool WaitForReply(const std::shared_ptr<SentMessage>& sent, ThreadQueue& target, bool block);
    // The blocking retrieval behind GetMessage/PeekMessage.
    bool Retrieve(MSG* out, bool wait, bool remove);

    // Called (under the queue lock) whenever something arrives; lets Qt's
    // event loop learn that the queue needs pumping.
    void SetWakeHook(std::function<void()> hook);

    // The thread ended: fail pending sends, refuse new messages.
    void Close();

private:
    void WakeLocked();

    const DWORD thread_id_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::function<void()> wake_hook_;
    bool closed_ = false;
    bool quit_pending_ = false;
    int quit_code_ = 0;
    std::vector<Timer> timers_;  // owner thread only
};

// The calling thread's queue, created on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
// The queue of a thread, or nullptr when it has none (or has ended).
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id);
// Defined by message_loop.cpp: attaches a new queue of the Qt thread to Qt.
void OnQueueCreated(ThreadQueue& queue);

}  // namespace platform::detail
