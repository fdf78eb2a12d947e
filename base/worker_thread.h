// Worker threads with a message queue: Post hands a thread work and returns,
// Send runs a handler on the thread and waits for it. Every OS thread has a
// current Thread (the thread that initialises the library gets one of its own).
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "base/worker_queue.h"

namespace netbase {

class Thread;

namespace detail {
struct ThreadControl;
}

// The live Thread objects and the per-thread current Thread.
class ThreadRegistry {
public:
    static ThreadRegistry& Instance();
    // Stops and joins every started thread other than the calling one. Run
    // before the registries go, at shut-down and at exit.
    static void StopAllThreads();

    void Add(const std::shared_ptr<detail::ThreadControl>& control);
    void Remove(const std::shared_ptr<detail::ThreadControl>& control);

    ThreadRegistry();
    ~ThreadRegistry();

private:
    void StopAll();

    std::list<std::shared_ptr<detail::ThreadControl>> threads_;
    CriticalSection crit_;
    std::unique_ptr<Thread> main_thread_;
};

class Thread : public MessageQueue {
public:
    enum Priority { PRIORITY_NORMAL = 0, PRIORITY_IDLE = 1 };

    // Without a socket server the thread makes and owns a PhysicalSocketServer.
    explicit Thread(SocketServer* ss = nullptr);
    ~Thread() override;

    // The calling OS thread's Thread, or null.
    static Thread* Current();
    bool IsCurrent() const { return Current() == this; }

    // Before Start.
    void SetPriority(int priority) { priority_ = priority; }
    // The OS thread's name (at most 15 bytes are kept); before Start.
    void SetName(const std::string& name) { name_ = name; }

    // False when the OS thread could not be created; the thread then counts
    // as stopping, so posts and sends to it return at once.
    virtual bool Start();
    // Quit, then Join.
    virtual void Stop();
    // The thread body; by default pumps messages until stopped.
    virtual void Run();
    // Runs the handler on this thread and waits until it has run. Returns at
    // once (deleting the payload) when the thread is stopping or not running.
    virtual void Send(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);

    void Clear(MessageHandler* handler, uint32_t id = kMessageIdAny) override;
    void RunPendingSends() override;

    void Join();
    // Gets and dispatches messages for `cms` ms (-1 for ever); false when Get
    // failed (stop or time-out).
    bool PumpMessages(int cms);

    bool started() const;

protected:
    // Makes this the calling thread's current Thread (for AutoThread).
    void SetAsCurrent();
    void ClearIfCurrent();

private:
    Thread(SocketServer* ss, ThreadRegistry* registry);

    struct PendingSend {
        Thread* sender;
        Message msg;
        bool* done;
    };
    static void Entry(Thread* thread);
    // Lets the senders of matching sends not yet run go (their payloads are
    // deleted); with stop_serving no further send is accepted.
    void ReleasePendingSends(MessageHandler* handler, uint32_t id, bool stop_serving);

    std::list<PendingSend> sends_;
    int priority_ = PRIORITY_NORMAL;
    std::atomic<bool> has_sends_{false};
    std::string name_ = "netbase";
    std::shared_ptr<detail::ThreadControl> control_;

    friend class ThreadRegistry;
    friend class AutoThread;
};

// Wraps the thread that creates it: it becomes that thread's current Thread
// when the thread has none, and stops being it when destroyed.
class AutoThread : public Thread {
public:
    explicit AutoThread(SocketServer* ss = nullptr);
    ~AutoThread() override;

private:
    AutoThread(SocketServer* ss, ThreadRegistry* registry);
    friend class ThreadRegistry;
};

}  // namespace netbase
