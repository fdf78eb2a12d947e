/*
 * Layers sockets over an inner one, whose events come back up with the adapter as sender. The
 * buffering layer refuses Send and Recv while a handshake runs and gathers the incoming bytes for
 * ConsumeHeld. The hello layer uses this to send a fixed message, match a fixed answer and only
 * then announce the connection. Bytes that arrive behind the answer stay in the buffer, and Recv
 * hands them out before it reads from the inner socket. The logging layer records the bytes a call
 * really moved.
 */
#include "base/socket_adapters.h"

#include <cstring>

#include "base/logging.h"

namespace netbase {

AsyncSocketAdapter::AsyncSocketAdapter(AsyncSocket* inner) : inner_(inner) {
    // A pointer to a virtual member dispatches at call time, so a subclass that overrides
    // OnConnectEvent gets the event itself.
    inner_->ConnectEvent.connect(this, &AsyncSocketAdapter::OnConnectEvent);
    inner_->ReadEvent.connect(this, &AsyncSocketAdapter::OnReadEvent);
    inner_->WriteEvent.connect(this, &AsyncSocketAdapter::OnWriteEvent);
    inner_->CloseEvent.connect(this, &AsyncSocketAdapter::OnCloseEvent);
}

AsyncSocketAdapter::~AsyncSocketAdapter() = default;

void AsyncSocketAdapter::OnConnectEvent(AsyncSocket*) { ConnectEvent(this); }
void AsyncSocketAdapter::OnReadEvent(AsyncSocket*) { ReadEvent(this); }
void AsyncSocketAdapter::OnWriteEvent(AsyncSocket*) { WriteEvent(this); }
void AsyncSocketAdapter::OnCloseEvent(AsyncSocket*, int error) { CloseEvent(this, error); }

int BufferedReadAdapter::Send(const void* data, size_t length) {
    if (buffering_) {
        SetError(WSAEWOULDBLOCK);
        return -1;
    }
    return AsyncSocketAdapter::Send(data, length);
}

int BufferedReadAdapter::Recv(void* buffer, size_t size) {
    if (buffering_) {
        SetError(WSAEWOULDBLOCK);
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    size_t from_buffer = 0;
    if (held_ > 0) {
        // With 4 bytes held and a size of 10, 4 come from the buffer and up to 6 more from the
        // inner socket.
        from_buffer = size < held_ ? size : held_;
        std::memcpy(out, buffer_, from_buffer);
        held_ -= from_buffer;
        std::memmove(buffer_, buffer_ + from_buffer, held_);
    }
    if (from_buffer == size) return static_cast<int>(from_buffer);
    const int got = AsyncSocketAdapter::Recv(out + from_buffer, size - from_buffer);
    // Bytes already copied must not be lost, so an inner failure, such as nothing to read yet, is
    // returned only when the buffer gave none.
    if (got < 0) return from_buffer > 0 ? static_cast<int>(from_buffer) : got;
    return static_cast<int>(from_buffer) + got;
}

void BufferedReadAdapter::OnReadEvent(AsyncSocket* socket) {
    if (!buffering_) {
        AsyncSocketAdapter::OnReadEvent(socket);
        return;
    }
    // A full buffer that the handshake could not use is noise: start over.
    if (held_ == kBufferSize) held_ = 0;
    // Appends behind the bytes of earlier reads, so an answer split over several events reaches
    // ConsumeHeld in one piece.
    const int got = AsyncSocketAdapter::Recv(buffer_ + held_, kBufferSize - held_);
    if (got < 0) return;
    held_ += static_cast<size_t>(got);
    ConsumeHeld(buffer_, &held_);
}

const uint8_t AsyncSSLSocket::kHello[kHelloSize] = {
    0x91, 0x99, 0x77, 0x90, 0x53, 0x99, 0x7f, 0x37, 0x71, 0x13, 0x58, 0x86, 0x18, 0x91, 0x99, 0x28,
    0x80, 0x07, 0x00, 0xc0, 0x06, 0x00, 0x40, 0x02, 0x00, 0x80, 0x04, 0x00, 0x80, 0x00, 0x00, 0x04,
    0x00, 0xfe, 0xff, 0x00, 0x00, 0x0a, 0x00, 0xfe, 0xfe, 0x00, 0x00, 0x09, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x62, 0x00, 0x00, 0x03, 0x00, 0x00, 0x06, 0x1f, 0x17, 0x0c, 0xa6, 0x2f, 0x00, 0x78, 0xfc,
    0x46, 0x55, 0x2e, 0xb1, 0x83, 0x39, 0xf1, 0xea,
};

const uint8_t AsyncSSLSocket::kAnswer[kAnswerSize] = {
    0x16, 0x03, 0x01, 0x00, 0x4a, 0x02, 0x00, 0x00, 0x46, 0x03, 0x01, 0x42, 0x85, 0x45, 0xa7, 0x27,
    0xa9, 0x5d, 0xa0, 0xb3, 0xc5, 0xe7, 0x53, 0xda, 0x48, 0x2b, 0x3f, 0xc6, 0x5a, 0xca, 0x89, 0xc1,
    0x58, 0x52, 0xa1, 0x78, 0x3c, 0x5b, 0x17, 0x46, 0x00, 0x85, 0x3f, 0x20, 0x0e, 0xd3, 0x06, 0x72,
    0x5b, 0x5b, 0x1b, 0x5f, 0x15, 0xac, 0x13, 0xf9, 0x88, 0x53, 0x9d, 0x9b, 0xe8, 0x3d, 0x7b, 0x0c,
    0x30, 0x32, 0x6e, 0x38, 0x4d, 0xa2, 0x75, 0x57, 0x41, 0x6c, 0x34, 0x5c, 0x00, 0x04, 0x00,
};

int AsyncSSLSocket::Connect(const NetAddress& address) {
    HoldInput(true);
    return BufferedReadAdapter::Connect(address);
}

// Sends through inner(), because this object's own Send refuses while input is held.
void AsyncSSLSocket::OnConnectEvent(AsyncSocket*) {
    // The peer answers the hello; the connect event waits for that answer.
    inner()->Send(kHello, kHelloSize);
}

void AsyncSSLSocket::ConsumeHeld(char* buffer, size_t* length) {
    // Nothing is consumed here, so the next read event tries again with more bytes.
    if (*length < kAnswerSize) return;
    if (std::memcmp(buffer, kAnswer, kAnswerSize) != 0) {
        Close();
        CloseEvent(this, 0);
        return;
    }
    *length -= kAnswerSize;
    std::memmove(buffer, buffer + kAnswerSize, *length);
    // The hold ends before the connect event, so a slot can Send at once instead of getting
    // WSAEWOULDBLOCK.
    HoldInput(false);
    const bool more = *length > 0;
    ConnectEvent(this);
    // The inner socket has already announced these bytes, so without this event they could wait
    // unread.
    if (more) ReadEvent(this);
}

LoggingSocketAdapter::LoggingSocketAdapter(AsyncSocket* inner, int severity, const std::string& label, bool hex_dump)
    : AsyncSocketAdapter(inner), severity_(severity), label_(label), hex_dump_(hex_dump) {}

// Results of 0 and -1 are skipped; the test also keeps -1 from turning into a huge size_t.
void LoggingSocketAdapter::Log(const void* data, int length, bool input) {
    if (length > 0) LogMultiline(severity_, label_.c_str(), input, data, static_cast<size_t>(length), hex_dump_);
}

int LoggingSocketAdapter::Send(const void* data, size_t length) {
    const int sent = AsyncSocketAdapter::Send(data, length);
    Log(data, sent, false);
    return sent;
}

int LoggingSocketAdapter::SendTo(const void* data, size_t length, const NetAddress& address) {
    const int sent = AsyncSocketAdapter::SendTo(data, length, address);
    Log(data, sent, false);
    return sent;
}

int LoggingSocketAdapter::Recv(void* buffer, size_t size) {
    const int got = AsyncSocketAdapter::Recv(buffer, size);
    // Logged after the call, since the buffer is filled only then and got tells how much of it
    // counts.
    Log(buffer, got, true);
    return got;
}

int LoggingSocketAdapter::RecvFrom(void* buffer, size_t size, NetAddress* from) {
    const int got = AsyncSocketAdapter::RecvFrom(buffer, size, from);
    Log(buffer, got, true);
    return got;
}

}  // namespace netbase
