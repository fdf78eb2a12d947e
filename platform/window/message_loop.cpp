#include "platform/window/message_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>

#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window_clock.h"

namespace platform {
namespace {

using detail::Clock;
using detail::ThreadQueue;

// How many posted messages one turn of the pump dispatches before it lets Qt
// handle its own events (input, painting) and comes back.
constexpr int kPostedPerTurn = 64;

struct RunLevel {
    QEventLoop* loop;
    int qt_level;  // QThread::loopLevel() inside this loop
};

class QtPump;
thread_local QtPump* t_pump = nullptr;
thread_local std::vector<RunLevel> t_runs;
thread_local MessageLoop* t_loop = nullptr;
std::atomic<detail::NestedLoopEnder> g_nested_loop_ender{nullptr};

int PumpEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

// Delivers a thread's queue from Qt's event loop. Any thread may ask for a
// turn; the turn itself runs on the queue's own thread.
class QtPump : public QObject {
public:
    explicit QtPump(std::weak_ptr<ThreadQueue> queue) : queue_(std::move(queue)) {}
    ~QtPump() override {
        if (std::shared_ptr<ThreadQueue> queue = queue_.lock()) queue->SetWakeHook(nullptr);
        if (t_pump == this) t_pump = nullptr;
    }

    void Schedule() {
        if (!scheduled_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(PumpEventType())));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == PumpEventType()) {
            scheduled_ = false;
            Turn();
            return true;
        }
        if (e->type() == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == timer_id_) {
            killTimer(timer_id_);
            timer_id_ = 0;
            Turn();
            return true;
        }
        return QObject::event(e);
    }

public:
    void Turn() {
        std::shared_ptr<ThreadQueue> queue = queue_.lock();
        if (!queue) return;
        queue->HandleSentMessages();
        MSG msg;
        for (int n = 0; n < kPostedPerTurn; ++n) {
            if (!queue->TakePosted(&msg, true)) break;
            if (msg.message == WM_QUIT) {
                // A quit posted to the thread: it ends the loop like PostQuitMessage.
                queue->PostQuit(static_cast<int>(msg.wParam));
                continue;
            }
            DispatchFromLoop(&msg);
            queue->HandleSentMessages();
        }
        if (queue->TakePosted(&msg, false)) {
            Schedule();
        } else {
            int code = 0;
            if (!t_runs.empty() && queue->TakeQuit(&code)) {
                t_runs.back().loop->exit(code);
                // The loop can only end once the loops nested in it have.
                const detail::NestedLoopEnder end_nested = g_nested_loop_ender.load();
                if (end_nested && QThread::currentThread()->loopLevel() > t_runs.back().qt_level) end_nested();
            }
            for (size_t n = 0; n < 64 && queue->TakeDueTimer(&msg, true); ++n) DispatchFromLoop(&msg);
        }
        ArmClock(queue->NextTimerDue());
    }

private:
    static void DispatchFromLoop(MSG* msg) {
        // Filters belong to the loop's own level: a modal loop nested inside it
        // does not run them.
        bool own_level = !t_runs.empty() && QThread::currentThread()->loopLevel() == t_runs.back().qt_level;
        if (own_level && t_loop && t_loop->PreTranslateMessage(msg)) return;
        DispatchMessage(msg);
    }

    void ArmClock(std::optional<Clock::time_point> due) {
        if (timer_id_) {
            killTimer(timer_id_);
            timer_id_ = 0;
        }
        // A manual clock fires timers only when it is advanced.
        if (!due || ManualClock::Active()) return;
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        timer_id_ = startTimer(std::max<int>(0, static_cast<int>(wait.count())), Qt::PreciseTimer);
    }

    std::weak_ptr<ThreadQueue> queue_;
    std::atomic<bool> scheduled_{false};
    int timer_id_ = 0;
};

bool OnQtThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Attach(ThreadQueue& queue) {
    if (t_pump) return;
    auto* pump = new QtPump(detail::CurrentQueueShared());
    // The application owns the pump, so it goes (and detaches) with it.
    pump->setParent(QCoreApplication::instance());
    t_pump = pump;
    queue.SetWakeHook([pump] { pump->Schedule(); });
}

}  // namespace

namespace detail {
void OnQueueCreated(ThreadQueue& queue) {
    if (OnQtThread()) Attach(queue);
}

void SetNestedLoopEnder(NestedLoopEnder ender) { g_nested_loop_ender.store(ender); }
}  // namespace detail

void SettleMessageQueue() {
    // Bounded: a message that keeps posting itself must not hang the caller.
    constexpr int kMostTurns = 10000;
    ThreadQueue& queue = detail::CurrentQueue();
    for (int turn = 0; turn < kMostTurns; ++turn) {
        if (t_pump && OnQtThread()) {
            QCoreApplication::sendPostedEvents();
            if (!queue.HasWork()) return;
            t_pump->Turn();
        } else {
            MSG msg;
            if (!PeekMessage(&msg, PM_REMOVE)) return;
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (!t_loop || !t_loop->PreTranslateMessage(&msg)) DispatchMessage(&msg);
        }
    }
}

bool AttachQueueToQt() {
    if (!OnQtThread()) return false;
    Attach(detail::CurrentQueue());
    return true;
}

MessageLoop::MessageLoop() : previous_(t_loop) {
    t_loop = this;
    AttachQueueToQt();
}

MessageLoop::~MessageLoop() { t_loop = previous_; }

MessageLoop* MessageLoop::Current() { return t_loop; }

bool MessageLoop::AddMessageFilter(MessageFilter* filter) {
    if (!filter || std::find(filters_.begin(), filters_.end(), filter) != filters_.end()) return false;
    filters_.push_back(filter);
    return true;
}

bool MessageLoop::RemoveMessageFilter(MessageFilter* filter) {
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end()) return false;
    filters_.erase(it);
    return true;
}

bool MessageLoop::PreTranslateMessage(MSG* msg) {
    // A filter may remove itself (or another) while it runs.
    std::vector<MessageFilter*> filters = filters_;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end()) continue;
        if ((*it)->PreTranslateMessage(msg)) return true;
    }
    return false;
}

int MessageLoop::Run() {
    if (t_pump && OnQtThread()) {
        QEventLoop loop;
        t_runs.push_back(RunLevel{&loop, QThread::currentThread()->loopLevel() + 1});
        t_pump->Schedule();  // a quit or messages queued before the loop started
        int code = loop.exec();
        t_runs.pop_back();
        return code;
    }
    MSG msg;
    while (GetMessage(&msg)) {
        if (!PreTranslateMessage(&msg)) DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace platform
