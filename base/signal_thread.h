// One piece of work run on a private worker thread, whose end is reported on
// the thread that created it through WorkDone. The object owns itself once
// started: the owner lets it go with Release or cancels it with Destroy.
#pragma once

#include "base/sigslot.h"
#include "base/worker_queue.h"
#include "base/worker_thread.h"

namespace netbase {

class SignalThread : public MessageHandler {
public:
    enum State { ST_INITIAL = 0, ST_RUNNING = 1, ST_COMPLETE = 2, ST_STOPPING = 3, ST_RELEASING = 4 };

    // The creating thread's Thread becomes the owner: it must run a message
    // loop, since the end of the work is posted to it.
    SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

    // On the owner thread, once the work has ended (not after Destroy).
    sigslot::signal1<SignalThread*> WorkDone;

    // The worker's priority (Thread::Priority); before Start.
    void SetPriority(int priority) { worker_.SetPriority(priority); }
    // From the initial state only.
    void Start();
    // The owner lets go: deleted now when complete, else when the work ends.
    void Release();
    // The owner cancels: no WorkDone follows a running work's end.
    void Destroy();

    State state() const { return state_; }

protected:
    // Stops and joins the worker; only the object itself deletes it.
    ~SignalThread() override;

    // Inside DoWork: serves the worker's messages; false once the work should stop.
    bool KeepWorking();
    Thread* worker() { return &worker_; }

    // On the owner thread, before the worker starts.
    virtual void OnWorkBegin() {}
    // On the worker thread: the work itself.
    virtual void DoWork() = 0;
    // On the owner thread when Destroy cancels running work.
    virtual void OnWorkStop() {}
    // On the owner thread when the work has ended, before WorkDone.
    virtual void OnWorkEnd() {}

    void OnMessage(Message* msg) override;

private:
    class Worker : public Thread {
    public:
        explicit Worker(SignalThread* parent) : parent_(parent) {}
        ~Worker() override { Stop(); }
        void Run() override { parent_->Run(); }

    private:
        SignalThread* parent_;
    };

    void Run();

    Thread* owner_;
    Worker worker_;
    State state_ = ST_INITIAL;
};

}  // namespace netbase
