/*
 * Turns asynchronous sockets into event-emitting byte streams and hands them out under different
 * policies: a fresh connection per request, a single reused one, idle ones kept by address, or a
 * logging wrapper. Socket events enter a stream's handlers and leave through Emit as stream
 * events, while reads and writes go straight to the socket. The cache and the logging wrapper draw
 * streams from another pool and give them back to it, so that pool must stay alive while they are
 * in use. Where a pool records what it handed out, releasing a stream it has no record of does
 * nothing.
 */
#include "base/socket_pool.h"

#include <algorithm>

namespace netbase {

// ---- SocketStream ----------------------------------------------------------

SocketStream::SocketStream(AsyncSocket* socket) { Adopt(socket); }

SocketStream::~SocketStream() {
    // The flag is a local variable of the Emit still running on the stack; setting it tells Emit
    // that its members are gone.
    if (destroyed_) *destroyed_ = true;
}

void SocketStream::Adopt(AsyncSocket* socket) {
    socket_.reset(socket);
    // The flag described the previous socket. With a null socket nothing is connected and the
    // state reads as closed.
    peer_closed_ = false;
    if (!socket_) return;
    socket_->ConnectEvent.connect(this, &SocketStream::OnConnectEvent);
    socket_->ReadEvent.connect(this, &SocketStream::OnReadEvent);
    socket_->WriteEvent.connect(this, &SocketStream::OnWriteEvent);
    socket_->CloseEvent.connect(this, &SocketStream::OnCloseEvent);
}

StreamState SocketStream::GetState() const {
    if (!socket_ || peer_closed_) return SS_CLOSED;
    switch (socket_->GetState()) {
    case Socket::CS_CONNECTING:
        return SS_OPENING;
    case Socket::CS_CONNECTED:
        return SS_OPEN;
    default:
        return SS_CLOSED;
    }
}

// Without a socket, or when the read would block, the error output is left untouched; only a real
// socket error is stored.
StreamResult SocketStream::Read(void* buffer, size_t length, size_t* read, int* error) {
    if (!socket_) return SR_ERROR;
    const int received = socket_->Recv(buffer, length);
    if (received < 0) {
        const int e = socket_->GetError();
        if (IsBlockingError(e)) return SR_BLOCK;
        if (error) *error = e;
        return SR_ERROR;
    }
    // Zero bytes mean the end only if some were asked for: a read of length 0 that receives 0
    // succeeds with a count of 0.
    if (received == 0 && length > 0) return SR_EOS;
    if (read) *read = static_cast<size_t>(received);
    return SR_SUCCESS;
}

StreamResult SocketStream::Write(const void* data, size_t length, size_t* written, int* error) {
    if (!socket_) return SR_ERROR;
    const int sent = socket_->Send(data, length);
    if (sent < 0) {
        const int e = socket_->GetError();
        if (IsBlockingError(e)) return SR_BLOCK;
        if (error) *error = e;
        return SR_ERROR;
    }
    // The count can be below the length asked for; sending the rest is up to the caller.
    if (written) *written = static_cast<size_t>(sent);
    return SR_SUCCESS;
}

void SocketStream::Close() {
    // Lets the same socket be connected again with GetState following it, which ReuseSocketPool
    // relies on.
    peer_closed_ = false;
    if (socket_) socket_->Close();
}

void SocketStream::Emit(int events, int error) {
    bool destroyed = false;
    destroyed_ = &destroyed;
    ++emitting_;
    SignalEvent(this, events, error);
    // A handler may have deleted the stream, so no member may be touched from here on.
    if (destroyed) return;
    --emitting_;
    destroyed_ = nullptr;
}

void SocketStream::OnConnectEvent(AsyncSocket*) { Emit(SE_OPEN | SE_READ | SE_WRITE, 0); }

void SocketStream::OnReadEvent(AsyncSocket*) { Emit(SE_READ, 0); }

void SocketStream::OnWriteEvent(AsyncSocket*) { Emit(SE_WRITE, 0); }

void SocketStream::OnCloseEvent(AsyncSocket*, int error) {
    // Set before emitting, so a handler that releases the stream already sees it closed and
    // StreamCache does not keep it as idle.
    peer_closed_ = true;
    Emit(SE_CLOSE, error);
}

// ---- NewSocketPool ---------------------------------------------------------

namespace {

// A connected or connecting stream socket to the address, or none with the
// socket's error (-1 without a socket).
AsyncSocket* ConnectSocket(AsyncSocket* socket, const NetAddress& address, int* error) {
    // A connect that would block counts as started; its completion arrives later as the socket's
    // connect event.
    if (socket->Connect(address) != 0 && !IsBlockingError(socket->GetError())) {
        *error = socket->GetError();
        return nullptr;
    }
    *error = 0;
    return socket;
}

}  // namespace

NewSocketPool::NewSocketPool(SocketFactory* factory) : factory_(factory) {}

NewSocketPool::~NewSocketPool() = default;

StreamInterface* NewSocketPool::AcquireStream(const NetAddress& address, int* error) {
    DeleteReleased();
    std::unique_ptr<AsyncSocket> socket(factory_->CreateAsyncSocket(SOCK_TYPE_STREAM));
    if (!socket) {
        *error = -1;
        return nullptr;
    }
    // On failure the unique_ptr still owns the socket and deletes it.
    if (!ConnectSocket(socket.get(), address, error)) return nullptr;
    auto* stream = new SocketStream(socket.release());
    // The set owns nothing; a stream becomes the pool's to delete only on release.
    handed_out_.insert(stream);
    return stream;
}

void NewSocketPool::ReleaseStream(StreamInterface* stream) {
    auto it = handed_out_.find(stream);
    if (it == handed_out_.end()) return;
    handed_out_.erase(it);
    auto* socket_stream = static_cast<SocketStream*>(stream);
    socket_stream->Close();
    released_.emplace_back(socket_stream);
    // Deletes the stream right away unless it is emitting. Released from its own close handler, it
    // has emitting_ at 1, stays in the list, and goes at a later acquire or release.
    DeleteReleased();
}

void NewSocketPool::DeleteReleased() {
    released_.erase(std::remove_if(released_.begin(), released_.end(),
                                   [](const std::unique_ptr<SocketStream>& s) { return !s->emitting(); }),
                    released_.end());
}

// ---- ReuseSocketPool -------------------------------------------------------

ReuseSocketPool::ReuseSocketPool(SocketFactory* factory, AsyncSocket* socket) : factory_(factory) {
    if (socket) stream_ = std::make_unique<SocketStream>(socket);
}

ReuseSocketPool::~ReuseSocketPool() = default;

StreamInterface* ReuseSocketPool::AcquireStream(const NetAddress& address, int* error) {
    if (!stream_) {
        AsyncSocket* socket = factory_->CreateAsyncSocket(SOCK_TYPE_STREAM);
        if (!socket) {
            *error = -1;
            return nullptr;
        }
        stream_ = std::make_unique<SocketStream>(socket);
    }
    // A stream still connecting does not qualify, even for the same address: it is closed and
    // connected anew. Every acquire returns the same stream object, so the pool serves one user at
    // a time.
    if (stream_->GetState() == SS_OPEN && stream_->socket()->GetRemoteAddress() == address) {
        *error = 0;
        return stream_.get();
    }
    stream_->Close();
    // The stream stays for the next try even when this connect fails.
    return ConnectSocket(stream_->socket(), address, error) ? stream_.get() : nullptr;
}

// ---- StreamCache -----------------------------------------------------------

StreamCache::StreamCache(StreamPool* pool) : pool_(pool) {}

StreamCache::~StreamCache() {
    // Disconnected first, so nothing emitted during deletion can reach OnCachedEvent and change
    // the list being walked.
    for (auto& e : cached_) e.stream->SignalEvent.disconnect(this);
    for (auto& e : active_) delete e.stream;
    for (auto& e : cached_) delete e.stream;
}

StreamInterface* StreamCache::AcquireStream(const NetAddress& address, int* error) {
    for (auto it = cached_.begin(); it != cached_.end(); ++it) {
        if (it->address != address) continue;
        // Copied because the erase invalidates the iterator.
        Entry entry = *it;
        cached_.erase(it);
        entry.stream->SignalEvent.disconnect(this);
        active_.push_back(entry);
        *error = 0;
        return entry.stream;
    }
    StreamInterface* stream = pool_->AcquireStream(address, error);
    if (stream) active_.push_back({address, stream});
    return stream;
}

void StreamCache::ReleaseStream(StreamInterface* stream) {
    auto it = std::find_if(active_.begin(), active_.end(), [stream](const Entry& e) { return e.stream == stream; });
    if (it == active_.end()) return;
    const Entry entry = *it;
    active_.erase(it);
    // Anything not closed is kept, including a stream that is still connecting.
    if (stream->GetState() == SS_CLOSED) {
        pool_->ReleaseStream(stream);
        return;
    }
    cached_.push_back(entry);
    stream->SignalEvent.connect(this, &StreamCache::OnCachedEvent);
}

void StreamCache::OnCachedEvent(StreamInterface* stream, int events, int) {
    // Other events on an idle stream are ignored; a close removes it, so a later acquire does not
    // get a dead connection.
    if (!(events & SE_CLOSE)) return;
    auto it = std::find_if(cached_.begin(), cached_.end(), [stream](const Entry& e) { return e.stream == stream; });
    if (it == cached_.end()) return;
    cached_.erase(it);
    stream->SignalEvent.disconnect(this);
    // This runs inside the stream's own event, so the pool behind must not delete it at once;
    // NewSocketPool waits until emitting() is false.
    pool_->ReleaseStream(stream);
}

// ---- LoggingPoolAdapter ----------------------------------------------------

LoggingPoolAdapter::LoggingPoolAdapter(StreamPool* pool, int level, const std::string& label, bool hex_mode)
    : pool_(pool), level_(level), label_(label), hex_mode_(hex_mode) {}

LoggingPoolAdapter::~LoggingPoolAdapter() = default;

StreamInterface* LoggingPoolAdapter::AcquireStream(const NetAddress& address, int* error) {
    StreamInterface* stream = pool_->AcquireStream(address, error);
    if (!stream) return nullptr;
    LoggingAdapter* adapter;
    // Wrappers are created only when none is idle, so their number stays at the peak of streams in
    // use at once.
    if (idle_.empty()) {
        adapter = new LoggingAdapter(stream, level_, label_, hex_mode_);
    } else {
        adapter = idle_.back().release();
        idle_.pop_back();
        adapter->Attach(stream);
    }
    handed_out_.insert(adapter);
    return adapter;
}

void LoggingPoolAdapter::ReleaseStream(StreamInterface* stream) {
    auto it = handed_out_.find(stream);
    if (it == handed_out_.end()) return;
    handed_out_.erase(it);
    auto* adapter = static_cast<LoggingAdapter*>(stream);
    // The inner stream goes back to its pool while the wrapper is kept, so a release from within
    // one of the wrapper's events does not delete it.
    pool_->ReleaseStream(adapter->Detach());
    idle_.emplace_back(adapter);
}

}  // namespace netbase
