// Where HTTP clients get their connections: a StreamPool hands out a connected
// (or connecting) byte stream to an address and takes it back when the
// exchange is over. SocketStream presents an asynchronous socket as such a
// stream; the pools open a connection per request, keep one for reuse, keep
// idle ones per address, or log what passes through another pool's streams.
// A pool and its streams belong to the thread that serves their sockets.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "base/net_address.h"
#include "base/sigslot.h"
#include "base/socket.h"
#include "base/socket_server.h"

namespace netbase {

class StreamPool {
public:
    virtual ~StreamPool() = default;
    // A stream to the address, or none with `error` set (-1 when no socket
    // could be made at all). An error of 0 with no stream is possible too.
    virtual StreamInterface* AcquireStream(const NetAddress& address, int* error) = 0;
    virtual void ReleaseStream(StreamInterface* stream) = 0;
};

// An asynchronous socket (owned) as a stream: its connect becomes open + read
// + write, its read, write and close events the stream's.
class SocketStream : public StreamInterface, public sigslot::has_slots {
public:
    explicit SocketStream(AsyncSocket* socket = nullptr);
    ~SocketStream() override;

    // Deletes the socket held before and takes this one.
    void Adopt(AsyncSocket* socket);
    AsyncSocket* socket() const { return socket_.get(); }
    // True while one of the stream's events is being delivered: the stream
    // must not be deleted then.
    bool emitting() const { return emitting_ > 0; }

    // Closed also once the peer's close has been reported: such a socket
    // never reports anything again, so nobody must wait on it.
    StreamState GetState() const override;
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;
    bool GetSize(size_t*) const override { return false; }
    bool ReserveSize(size_t) override { return true; }
    bool Rewind() override { return false; }

private:
    void OnConnectEvent(AsyncSocket* socket);
    void OnReadEvent(AsyncSocket* socket);
    void OnWriteEvent(AsyncSocket* socket);
    void OnCloseEvent(AsyncSocket* socket, int error);
    void Emit(int events, int error);

    std::unique_ptr<AsyncSocket> socket_;
    bool peer_closed_ = false;
    int emitting_ = 0;
    bool* destroyed_ = nullptr;  // set while an event is delivered
};

// A new connection for every request. A released stream is closed at once
// and deleted at the next acquire or release (never while it is delivering
// the event during which it was released), so keep-alive answers leave no
// descriptor open behind them.
class NewSocketPool : public StreamPool {
public:
    explicit NewSocketPool(SocketFactory* factory);
    ~NewSocketPool() override;

    StreamInterface* AcquireStream(const NetAddress& address, int* error) override;
    void ReleaseStream(StreamInterface* stream) override;

    // Released streams not deleted yet (they are all closed).
    size_t released_count() const { return released_.size(); }

private:
    void DeleteReleased();

    SocketFactory* factory_;
    std::set<StreamInterface*> handed_out_;
    std::vector<std::unique_ptr<SocketStream>> released_;
};

// One connection, reused while it stays open to the same address and
// reconnected for another one.
class ReuseSocketPool : public StreamPool {
public:
    // Takes ownership of `socket` when given.
    explicit ReuseSocketPool(SocketFactory* factory, AsyncSocket* socket = nullptr);
    ~ReuseSocketPool() override;

    StreamInterface* AcquireStream(const NetAddress& address, int* error) override;
    // The stream stays for the next acquire.
    void ReleaseStream(StreamInterface*) override {}

private:
    SocketFactory* factory_;
    std::unique_ptr<SocketStream> stream_;
};

// Idle connections kept per address in front of another pool (not owned).
class StreamCache : public StreamPool, public sigslot::has_slots {
public:
    explicit StreamCache(StreamPool* pool);
    ~StreamCache() override;

    StreamInterface* AcquireStream(const NetAddress& address, int* error) override;
    void ReleaseStream(StreamInterface* stream) override;

    size_t cached_count() const { return cached_.size(); }

private:
    struct Entry {
        NetAddress address;
        StreamInterface* stream;
    };
    void OnCachedEvent(StreamInterface* stream, int events, int error);

    StreamPool* pool_;
    std::vector<Entry> active_;
    std::vector<Entry> cached_;
};

// Wraps every stream of another pool (not owned) in a logging stream.
class LoggingPoolAdapter : public StreamPool {
public:
    LoggingPoolAdapter(StreamPool* pool, int level, const std::string& label, bool hex_mode);
    ~LoggingPoolAdapter() override;

    StreamInterface* AcquireStream(const NetAddress& address, int* error) override;
    void ReleaseStream(StreamInterface* stream) override;

private:
    StreamPool* pool_;
    int level_;
    std::string label_;
    bool hex_mode_;
    std::set<StreamInterface*> handed_out_;
    std::vector<std::unique_ptr<LoggingAdapter>> idle_;
};

}  // namespace netbase
