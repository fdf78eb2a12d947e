/*
 * Carries one job from the owner thread to a worker and back, and settles when the object is
 * deleted. Run posts a message when DoWork returns, and OnMessage handles it on the owner thread.
 * state_ has no lock, so Start, Release and Destroy belong on the owner thread too.
 */
#include "base/signal_thread.h"

namespace netbase {

namespace {
constexpr uint32_t kMsgWorkDone = 0;
}  // namespace

SignalThread::SignalThread() : owner_(Thread::Current()), worker_(this) { worker_.SetName("signal-thread"); }

SignalThread::~SignalThread() { worker_.Stop(); }

void SignalThread::Start() {
    if (state_ != ST_INITIAL) return;
    state_ = ST_RUNNING;
    OnWorkBegin();
    worker_.Start();
}

void SignalThread::Release() {
    switch (state_) {
    case ST_COMPLETE:
        delete this;
        return;
    case ST_RUNNING:
        state_ = ST_RELEASING;
        return;
    default:
        return;
    }
}

void SignalThread::Destroy() {
    switch (state_) {
    case ST_INITIAL:
    case ST_COMPLETE:
        delete this;
        return;
    case ST_RUNNING:
        state_ = ST_STOPPING;
        // Without a join: the end of the work still arrives and deletes the object.
        worker_.Quit();
        OnWorkStop();
        return;
    case ST_STOPPING:
    case ST_RELEASING:
        worker_.Stop();
        return;
    }
}

bool SignalThread::KeepWorking() {
    worker_.PumpMessages(0);
    return !worker_.IsStopping();
}

void SignalThread::Run() {
    DoWork();
    if (owner_) owner_->Post(this, kMsgWorkDone);
}

void SignalThread::OnMessage(Message* msg) {
    delete msg->pdata;
    if (msg->message_id != kMsgWorkDone) return;
    OnWorkEnd();
    bool delete_me = true;
    // A job neither released nor cancelled stays as complete; otherwise the object is deleted
    // below.
    if (state_ == ST_RUNNING) {
        state_ = ST_COMPLETE;
        delete_me = false;
    }
    // A slot may call Release and so delete a complete object; afterwards only the local flag is
    // read.
    if (state_ != ST_STOPPING) WorkDone(this);
    if (delete_me) delete this;
}

}  // namespace netbase
