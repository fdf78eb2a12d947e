#include "base/ssl_adapter.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/worker_thread.h"
#include "platform/tls/tls_client.h"

namespace netbase {

namespace {

constexpr uint32_t kMsgReadNotification = 1;
constexpr size_t kInnerReadPiece = 4096;
// Bytes taken from the inner socket per round: a fast peer cannot make the
// decrypted queue grow beyond what the reader takes; the rest is read once
// the reader has caught up.
constexpr size_t kInnerReadBudget = 256 * 1024;

// Bytes taken from the front without moving the rest each time.
class ByteQueue {
public:
    bool empty() const { return head_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - head_; }
    const char* data() const { return bytes_.data() + head_; }
    std::string* tail() {
        Compact();
        return &bytes_;
    }
    void Append(const char* data, size_t length) {
        Compact();
        bytes_.append(data, length);
    }
    void Consume(size_t count) {
        head_ += std::min(count, size());
        if (empty()) Clear();
    }
    void Clear() {
        bytes_.clear();
        head_ = 0;
    }

private:
    // Drops what was consumed once it outweighs what is left.
    void Compact() {
        if (head_ > 0 && head_ >= size()) {
            bytes_.erase(0, head_);
            head_ = 0;
        }
    }
    std::string bytes_;
    size_t head_ = 0;
};

}  // namespace

// One TLS connection's state; a close replaces it with a fresh one.
struct OpenSSLAdapter::Session {
    std::unique_ptr<platform::TlsClient> client;
    ByteQueue input;     // received, not yet given to the handshake or the decryption
    ByteQueue outgoing;  // encrypted, not yet sent
    ByteQueue readable;  // decrypted, not yet read
    platform::TlsStreamSizes sizes;
};

SSLAdapter* SSLAdapter::Wrap(AsyncSocket* socket) { return socket ? new OpenSSLAdapter(socket) : nullptr; }

OpenSSLAdapter::OpenSSLAdapter(AsyncSocket* inner) : SSLAdapter(inner), session_(std::make_unique<Session>()) {}

OpenSSLAdapter::~OpenSSLAdapter() = default;

size_t OpenSSLAdapter::queued_output() const { return session_->outgoing.size(); }

int OpenSSLAdapter::BeginTls(const std::string& host, bool restartable) {
    if (state_ != SSL_NONE) return ERROR_ALREADY_INITIALIZED;
    host_ = host;
    restartable_ = restartable;
    if (inner()->GetState() != CS_CONNECTED) {
        state_ = SSL_WAIT;
        return 0;
    }
    const int status = BeginHandshake();
    if (status != 0) {
        state_ = SSL_ERROR;
        SetError(status);
    }
    return status;
}

int OpenSSLAdapter::BeginHandshake() {
    state_ = SSL_CONNECTING;
    int status = 0;
    session_->client = platform::TlsClient::Create(host_, !ignore_bad_cert(), &status);
    if (!session_->client) return status;
    std::string output;
    status = session_->client->Handshake(nullptr, 0, &output);
    session_->outgoing.Append(output.data(), output.size());
    return ProcessHandshakeResult(status);
}

int OpenSSLAdapter::ContinueHandshake() {
    std::string output;
    const int status = session_->client->Handshake(session_->input.data(), session_->input.size(), &output);
    // The client keeps partial records itself: all of the input is taken.
    session_->input.Clear();
    session_->outgoing.Append(output.data(), output.size());
    return ProcessHandshakeResult(status);
}

int OpenSSLAdapter::ProcessHandshakeResult(int status) {
    if (status == platform::kSecIncompleteMessage || status == platform::kSecContinueNeeded) return Flush();
    if (status != platform::kSecOk) {
        Flush();  // the alert, if it can go
        return status;
    }
    session_->sizes = session_->client->StreamSizes();
    state_ = SSL_CONNECTED;
    // Application data may have come with the last handshake message.
    const int decrypted = DecryptInput();
    if (decrypted != 0) return decrypted;
    const int flushed = Flush();
    if (flushed != 0) return flushed;
    if (!session_->readable.empty()) PostReadNotification();
    ConnectEvent(this);
    return 0;
}

int OpenSSLAdapter::DecryptInput() {
    std::string output;
    const int status = session_->client->Decrypt(session_->input.data(), session_->input.size(),
                                                 session_->readable.tail(), &output);
    session_->input.Clear();
    session_->outgoing.Append(output.data(), output.size());
    if (status < 0) return status;
    if (session_->client->peer_closed() && !peer_close_seen_) {
        // A peer that ends TLS may keep the connection open until we answer:
        // its close notice ends the stream, after the bytes before it.
        peer_close_seen_ = true;
        close_pending_ = true;
        PostReadNotification();
    }
    return 0;
}

int OpenSSLAdapter::Flush() {
    ByteQueue& out = session_->outgoing;
    while (!out.empty()) {
        const int sent = inner()->Send(out.data(), out.size());
        if (sent < 0) {
            const int error = inner()->GetError();
            return IsBlockingError(error) ? 0 : (error != 0 ? error : WSAENOTCONN);
        }
        out.Consume(static_cast<size_t>(sent));
    }
    return 0;
}

void OpenSSLAdapter::PostReadNotification() {
    if (read_posted_) return;
    if (session_->readable.empty() && !close_pending_ && !inner_unread_) return;
    // The notification runs on the thread that serves this socket; without a
    // Thread there is nobody to run it, and the next socket event reads on.
    if (Thread* current = Thread::Current()) {
        read_posted_ = true;
        current->Post(this, kMsgReadNotification);
    }
}

void OpenSSLAdapter::OnMessage(Message* msg) {
    delete msg->pdata;
    if (msg->message_id != kMsgReadNotification) return;
    read_posted_ = false;
    if (!session_->readable.empty()) {
        ReadEvent(this);
    } else if (inner_unread_) {
        OnReadEvent(inner());
    } else if (close_pending_) {
        close_pending_ = false;
        close_reported_ = true;
        CloseEvent(this, 0);
    }
}

void OpenSSLAdapter::Fail(int code) {
    state_ = SSL_ERROR;
    failure_reported_ = true;
    SetError(code);
    CloseEvent(this, code);
}

int OpenSSLAdapter::RefuseUnlessConnected() {
    // Nothing passes while the handshake runs, and nothing after a failure
    // (whose error stays the socket's).
    if (state_ == SSL_WAIT || state_ == SSL_CONNECTING) SetError(WSAEWOULDBLOCK);
    return -1;
}

int OpenSSLAdapter::Send(const void* data, size_t length) {
    if (state_ == SSL_NONE) return AsyncSocketAdapter::Send(data, length);
    if (state_ != SSL_CONNECTED) return RefuseUnlessConnected();
    if (session_->outgoing.size() > kMaxQueuedOutput) {
        SetError(WSAEWOULDBLOCK);
        return -1;
    }
    length = std::min<size_t>(length, INT_MAX);
    const char* bytes = static_cast<const char*>(data);
    std::string* out = session_->outgoing.tail();
    for (size_t done = 0; done < length;) {
        const size_t piece = std::min(length - done, session_->sizes.maximum_message);
        const int status = session_->client->Encrypt(bytes + done, piece, out);
        if (status != 0) {
            state_ = SSL_ERROR;
            SetError(status);
            return -1;
        }
        done += piece;
    }
    const int flushed = Flush();
    if (flushed != 0) {
        state_ = SSL_ERROR;
        SetError(flushed);
        return -1;
    }
    return static_cast<int>(length);
}

int OpenSSLAdapter::Recv(void* buffer, size_t size) {
    if (state_ == SSL_NONE) return AsyncSocketAdapter::Recv(buffer, size);
    if (state_ != SSL_CONNECTED) return RefuseUnlessConnected();
    ByteQueue& readable = session_->readable;
    if (readable.empty()) {
        PostReadNotification();  // a pending close
        SetError(WSAEWOULDBLOCK);
        return -1;
    }
    const size_t count = std::min({size, readable.size(), static_cast<size_t>(INT_MAX)});
    std::memcpy(buffer, readable.data(), count);
    readable.Consume(count);
    // What the reader leaves (it may stop after a budget of reads), and a
    // close that waited behind it, are announced again.
    PostReadNotification();
    return static_cast<int>(count);
}

int OpenSSLAdapter::Close() {
    if (state_ == SSL_CONNECTED && session_->client) {
        // One close notice, sent if the socket takes it now.
        session_->client->Shutdown(session_->outgoing.tail());
        Flush();
    }
    session_ = std::make_unique<Session>();
    close_pending_ = false;
    read_posted_ = false;
    failure_reported_ = false;
    peer_close_seen_ = false;
    close_reported_ = false;
    inner_unread_ = false;
    state_ = restartable_ ? SSL_WAIT : SSL_NONE;
    return AsyncSocketAdapter::Close();
}

Socket::ConnState OpenSSLAdapter::GetState() const {
    if (close_pending_) return CS_CONNECTED;
    const ConnState inner_state = inner()->GetState();
    if (inner_state == CS_CONNECTED && (state_ == SSL_WAIT || state_ == SSL_CONNECTING)) return CS_CONNECTING;
    return inner_state;
}

void OpenSSLAdapter::OnConnectEvent(AsyncSocket* socket) {
    if (state_ != SSL_WAIT) {
        AsyncSocketAdapter::OnConnectEvent(socket);
        return;
    }
    const int status = BeginHandshake();
    if (status != 0) Fail(status);
}

bool OpenSSLAdapter::ReadInner() {
    char piece[kInnerReadPiece];
    inner_unread_ = false;
    for (size_t taken = 0; taken < kInnerReadBudget;) {
        const int got = inner()->Recv(piece, sizeof(piece));
        if (got > 0) {
            session_->input.Append(piece, static_cast<size_t>(got));
            taken += static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return true;
        const int error = inner()->GetError();
        if (IsBlockingError(error)) return true;
        Fail(error);
        return false;
    }
    // The socket reports nothing more until it is read to the end: our own
    // notice brings the next round.
    inner_unread_ = true;
    PostReadNotification();
    return true;
}

void OpenSSLAdapter::OnReadEvent(AsyncSocket* socket) {
    if (state_ == SSL_NONE) {
        AsyncSocketAdapter::OnReadEvent(socket);
        return;
    }
    // A failed adapter has reported its close; what follows is left unread.
    if (state_ == SSL_ERROR) return;
    if (!ReadInner()) return;
    if (session_->input.empty()) return;
    if (state_ == SSL_CONNECTING) {
        const int status = ContinueHandshake();
        if (status != 0) Fail(status);
    } else if (state_ == SSL_CONNECTED) {
        int status = DecryptInput();
        if (status == 0) status = Flush();
        if (status != 0) {
            Fail(status);
            return;
        }
        if (!session_->readable.empty()) ReadEvent(this);
    } else {
        session_->input.Clear();  // nobody can use it before the handshake
    }
}

void OpenSSLAdapter::OnWriteEvent(AsyncSocket* socket) {
    if (state_ == SSL_NONE) {
        AsyncSocketAdapter::OnWriteEvent(socket);
        return;
    }
    const int status = Flush();
    if (status != 0) {
        Fail(status);
        return;
    }
    if (session_->outgoing.empty() && state_ == SSL_CONNECTED) WriteEvent(this);
}

void OpenSSLAdapter::OnCloseEvent(AsyncSocket* socket, int error) {
    // The failure's close, or the one the peer's close notice gave, stands for it.
    if (failure_reported_ || close_reported_) return;
    if (state_ != SSL_NONE && !session_->readable.empty()) {
        // The reader gets the bytes first; the close follows them.
        close_pending_ = true;
        PostReadNotification();
        return;
    }
    AsyncSocketAdapter::OnCloseEvent(socket, error);
}

}  // namespace netbase
