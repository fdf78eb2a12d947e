/*
 * Stores posted and delayed messages under a queue's lock and wakes its socket server; Get moves
 * due delayed messages behind the posted ones, then returns the front one or waits. The first
 * accepted post enters the queue in a process-wide registry, through which a dying handler has its
 * messages cleared. Locks nest in one order: the registry mutex, the registry's crit_, then a
 * queue's crit_.
 */
#include "base/worker_queue.h"

#include <algorithm>
#include <mutex>

#include "base/physical_socket_server.h"
#include "base/time.h"
#include "base/worker_thread.h"

namespace netbase {

namespace {

// Guards the registry pointer. Never destroyed, so handlers that die late at
// exit can still take it; recursive because a payload deleted by a Clear may
// destroy a handler.
std::recursive_mutex& RegistryMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}
// Null before first use and again after Shutdown; a later post makes a new one.
MessageQueueRegistry* g_registry = nullptr;

constexpr uint32_t kTimeSensitiveMs = 150;

}  // namespace

// ---- MessageHandler ------------------------------------------------------------

MessageHandler::~MessageHandler() { MessageQueueRegistry::ClearHandler(this); }

// ---- MessageQueueRegistry ---------------------------------------------------------

MessageQueueRegistry* MessageQueueRegistry::Instance() {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (!g_registry) g_registry = new MessageQueueRegistry;
    return g_registry;
}

void MessageQueueRegistry::Shutdown() {
    // Comes before the mutex is taken: a thread being joined may need that mutex to finish, for a
    // first post or a dying handler.
    ThreadRegistry::StopAllThreads();
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (!g_registry) return;
    {
        CriticalSectionLock registry_lock(&g_registry->crit_);
        // Lets a queue that outlives the registry join a new one on its next post; with the flag
        // left set, EnsureRegistered would return early.
        for (MessageQueue* q : g_registry->queues_) q->registered_ = false;
    }
    delete g_registry;
    g_registry = nullptr;
}

void MessageQueueRegistry::ClearHandler(MessageHandler* handler) {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (!g_registry) return;
    CriticalSectionLock registry_lock(&g_registry->crit_);
    // Clear is virtual: on a Thread it also lets go the senders whose sends to this handler have
    // not run yet.
    for (MessageQueue* q : g_registry->queues_) q->Clear(handler);
}

void MessageQueueRegistry::Add(MessageQueue* queue) {
    CriticalSectionLock lock(&crit_);
    // Two threads can both pass the unlocked test in EnsureRegistered; this second test keeps the
    // queue from being listed twice.
    if (queue->registered_) return;
    queues_.push_back(queue);
    queue->registered_ = true;
}

void MessageQueueRegistry::Remove(MessageQueue* queue) {
    CriticalSectionLock lock(&crit_);
    queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
    queue->registered_ = false;
}

// ---- MessageQueue -------------------------------------------------------------------

bool MessageQueue::LaterDue::operator()(const DelayedMessage& a, const DelayedMessage& b) const {
    // A priority_queue puts its greatest element on top, so "due later" has to rank as less. Of
    // two messages due at 500 with sequences 3 and 4, the one with 3 comes out first.
    const int32_t d = TickDiff(a.due, b.due);
    if (d != 0) return d > 0;
    return a.sequence > b.sequence;
}

MessageQueue::MessageQueue(SocketServer* ss) : ss_(ss) {
    if (!ss_) {
        owned_ss_ = std::make_unique<PhysicalSocketServer>();
        ss_ = owned_ss_.get();
    }
}

MessageQueue::~MessageQueue() {
    // Unregistering first keeps ClearHandler from reaching a queue that is going away. A Thread
    // has done both steps in its own destructor and arrives with the flag false.
    if (registered_) {
        Unregister();
        Clear(nullptr, kMessageIdAny);
    }
}

void MessageQueue::EnsureRegistered() {
    if (registered_) return;
    // Taken before the queue's own lock: ClearHandler holds the registry's
    // lock while it takes each queue's.
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (!g_registry) g_registry = new MessageQueueRegistry;
    // Still under the mutex, so Shutdown cannot delete the registry between the test and this
    // call.
    g_registry->Add(this);
}

void MessageQueue::Unregister() {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (g_registry) g_registry->Remove(this);
    registered_ = false;
}

void MessageQueue::Quit() {
    // Set before the wake: a Get woken first could still read false and go back to sleep.
    stop_ = true;
    ss_->Wake();
}

bool MessageQueue::Peek(Message* msg, int cms_wait) {
    {
        CriticalSectionLock lock(&crit_);
        if (peek_kept_) {
            *msg = peeked_;
            return true;
        }
    }
    if (!Get(msg, cms_wait)) return false;
    CriticalSectionLock lock(&crit_);
    // Get has taken the message out of messages_, so this copy is the queue's only record of it,
    // and Clear has to check it separately.
    peeked_ = *msg;
    peek_kept_ = true;
    return true;
}

bool MessageQueue::Get(Message* msg, int cms_wait) {
    {
        CriticalSectionLock lock(&crit_);
        // The kept message was taken ahead of those now in messages_, so it goes out first,
        // without waiting and even after a stop.
        if (peek_kept_) {
            *msg = peeked_;
            peek_kept_ = false;
            return true;
        }
    }
    const uint32_t start = TickNow();
    std::vector<MessageData*> disposed;
    for (;;) {
        // Runs each round, since a Send to this thread also ends the wait below, and outside
        // crit_, since it calls handlers.
        RunPendingSends();
        int delay_next = -1;
        bool found = false;
        {
            CriticalSectionLock lock(&crit_);
            const uint32_t now = TickNow();
            // Due messages line up behind those already posted. The first one not yet due bounds
            // the wait: due in 40 ms, it sets delay_next to 40.
            while (!delayed_.empty()) {
                const int32_t until = TickDiff(delayed_.top().due, now);
                if (until > 0) {
                    delay_next = until;
                    break;
                }
                messages_.push_back(delayed_.top().msg);
                delayed_.pop();
            }
            while (!messages_.empty()) {
                Message m = messages_.front();
                messages_.pop_front();
                if (m.message_id == kMessageIdDispose) {
                    disposed.push_back(m.pdata);
                    continue;
                }
                *msg = m;
                found = true;
                break;
            }
        }
        for (MessageData* data : disposed) delete data;
        disposed.clear();
        if (found) return true;
        // Tested only after the search, so messages already due are still handed out after Quit.
        if (stop_) return false;

        int wait;
        if (cms_wait < 0) {
            wait = delay_next;
        } else {
            // With cms_wait 100 and 30 ms gone, 70 are left; a delayed message due in 40 ms cuts
            // the wait to 40.
            wait = std::max(0, cms_wait - TicksSince(start));
            if (delay_next >= 0 && delay_next < wait) wait = delay_next;
        }
        ss_->Wait(wait, true);
        // With cms_wait 0 the queue is searched once and the server polled once before this
        // returns false.
        if (cms_wait >= 0 && TicksSince(start) >= cms_wait) return false;
    }
}

void MessageQueue::Post(MessageHandler* handler, uint32_t id, MessageData* data, bool time_sensitive) {
    if (stop_) {
        // The queue owns the payload from the post on; nobody will run it.
        delete data;
        return;
    }
    EnsureRegistered();
    {
        CriticalSectionLock lock(&crit_);
        Message m;
        m.phandler = handler;
        m.message_id = id;
        m.pdata = data;
        if (time_sensitive) m.ts_sensitive = TickNow() + kTimeSensitiveMs;
        messages_.push_back(m);
    }
    ss_->Wake();
}

void MessageQueue::PostDelayed(int cms_delay, MessageHandler* handler, uint32_t id, MessageData* data) {
    if (stop_) {
        delete data;
        return;
    }
    EnsureRegistered();
    {
        CriticalSectionLock lock(&crit_);
        DelayedMessage d;
        // A negative delay counts as 0. The sum may wrap: 0xFFFFFFF0 plus 32 gives 0x10, which
        // LaterDue still ranks as later.
        d.due = TickNow() + static_cast<uint32_t>(std::max(0, cms_delay));
        d.sequence = delayed_sequence_++;
        d.msg.phandler = handler;
        d.msg.message_id = id;
        d.msg.pdata = data;
        delayed_.push(d);
    }
    // Needed even though nothing is due yet: a Get already waiting must shorten its wait if this
    // message comes first.
    ss_->Wake();
}

void MessageQueue::Clear(MessageHandler* handler, uint32_t id) {
    std::vector<MessageData*> dropped;
    {
        CriticalSectionLock lock(&crit_);
        auto matches = [&](const Message& m) {
            return (!handler || m.phandler == handler) && (id == kMessageIdAny || m.message_id == id);
        };
        if (peek_kept_ && matches(peeked_)) {
            dropped.push_back(peeked_.pdata);
            peek_kept_ = false;
        }
        std::deque<Message> kept;
        for (Message& m : messages_) {
            if (matches(m))
                dropped.push_back(m.pdata);
            else
                kept.push_back(m);
        }
        messages_.swap(kept);
        // A priority_queue cannot be searched, so it is emptied and the survivors pushed back;
        // their unchanged sequences keep equal due ticks in order.
        std::vector<DelayedMessage> rest;
        while (!delayed_.empty()) {
            DelayedMessage d = delayed_.top();
            delayed_.pop();
            if (matches(d.msg))
                dropped.push_back(d.msg.pdata);
            else
                rest.push_back(d);
        }
        for (auto& d : rest) delayed_.push(d);
    }
    // Outside the lock: a payload's destructor may post or destroy handlers.
    for (MessageData* data : dropped) delete data;
}

void MessageQueue::Dispatch(Message* msg) { msg->phandler->OnMessage(msg); }

int MessageQueue::TimeToNextMessage() {
    CriticalSectionLock lock(&crit_);
    if (!messages_.empty()) return 0;
    if (delayed_.empty()) return -1;
    // An overdue message gives a negative difference, raised to 0 so that it cannot be mistaken
    // for the -1 of an empty queue.
    return std::max(0, static_cast<int>(TickDiff(delayed_.top().due, TickNow())));
}

}  // namespace netbase
