// Message queues: other threads hand a queue's thread work as messages, posted
// now or after a delay. The queue waits on a socket server, so one wait covers
// both new messages and socket readiness, and a post wakes it.
//
// A payload belongs to the queue until it is handed to MessageHandler::OnMessage
// and to the handler from then on; the queue deletes the payloads of messages
// it drops without dispatching them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <vector>

#include "base/critical_section.h"
#include "base/socket_server.h"

namespace netbase {

class MessageHandler;
class MessageQueue;

constexpr uint32_t kMessageIdAny = 0xFFFFFFFFu;      // wildcard of Clear
constexpr uint32_t kMessageIdDispose = 0xFFFFFFFEu;  // never dispatched; the payload is deleted

class MessageData {
public:
    virtual ~MessageData() = default;
};

template <class T>
class TypedMessageData : public MessageData {
public:
    explicit TypedMessageData(const T& data) : data_(data) {}
    const T& data() const { return data_; }
    T& data() { return data_; }

private:
    T data_;
};

struct Message {
    MessageHandler* phandler = nullptr;
    uint32_t message_id = 0;
    MessageData* pdata = nullptr;
    uint32_t ts_sensitive = 0;  // post tick + 150 ms for time-sensitive posts
};

// Receives messages. Its destructor removes every message still addressed to
// it from every queue, so no queue dispatches to a dead handler.
class MessageHandler {
public:
    virtual ~MessageHandler();
    // Owns msg->pdata from here on.
    virtual void OnMessage(Message* msg) = 0;
};

// The process-wide list of queues that have been posted to.
class MessageQueueRegistry {
public:
    static MessageQueueRegistry* Instance();
    // Deletes the registry; network threads still running are stopped and
    // joined first, so none of them outlives it.
    static void Shutdown();
    // Removes the handler's messages from every registered queue.
    static void ClearHandler(MessageHandler* handler);

    void Add(MessageQueue* queue);
    void Remove(MessageQueue* queue);

private:
    std::vector<MessageQueue*> queues_;
    CriticalSection crit_;
};

class MessageQueue {
public:
    // Without a socket server the queue makes and owns a PhysicalSocketServer.
    explicit MessageQueue(SocketServer* ss = nullptr);
    virtual ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    SocketServer* socketserver() const { return ss_; }

    virtual void Quit();
    virtual bool IsStopping() const { return stop_; }
    virtual void ClearStop() { stop_ = false; }

    // The next message, waiting up to cms_wait ms (-1 for ever); false on
    // time-out or stop.
    virtual bool Get(Message* msg, int cms_wait = -1);
    // Like Get, but the next Get or Peek returns the same message again.
    virtual bool Peek(Message* msg, int cms_wait = 0);
    virtual void Post(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr,
                      bool time_sensitive = false);
    virtual void PostDelayed(int cms_delay, MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);
    // Removes the messages of the handler (null: any) with the id (kMessageIdAny:
    // any), deleting their payloads.
    virtual void Clear(MessageHandler* handler, uint32_t id = kMessageIdAny);
    virtual void Dispatch(Message* msg);
    virtual void RunPendingSends() {}
    // 0 when a message waits, else ms until the next delayed one, else -1.
    virtual int TimeToNextMessage();

protected:
    struct DelayedMessage {
        uint32_t due;
        uint64_t sequence;  // keeps equal due ticks in posting order
        Message msg;
    };
    // Earliest due first, correct across a wrap of the tick.
    struct LaterDue {
        bool operator()(const DelayedMessage& a, const DelayedMessage& b) const;
    };

    void EnsureRegistered();
    void Unregister();

    SocketServer* ss_;
    std::unique_ptr<SocketServer> owned_ss_;
    std::atomic<bool> stop_{false};
    bool peek_kept_ = false;
    Message peeked_;
    std::atomic<bool> registered_{false};  // written under the registry's lock
    std::deque<Message> messages_;
    std::priority_queue<DelayedMessage, std::vector<DelayedMessage>, LaterDue> delayed_;
    uint64_t delayed_sequence_ = 0;
    CriticalSection crit_;

    friend class MessageQueueRegistry;
};

}  // namespace netbase
