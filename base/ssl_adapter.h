// TLS client sockets: an adapter that passes everything through until
// BeginTls, then runs the handshake over its inner socket and lets the user
// read and write plain text while it encrypts, decrypts and queues.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/socket_adapters.h"
#include "base/worker_queue.h"

namespace netbase {

// Already started (BeginTls on an adapter that has begun).
constexpr int ERROR_ALREADY_INITIALIZED = 1247;

class SSLAdapter : public AsyncSocketAdapter {
public:
    explicit SSLAdapter(AsyncSocket* inner) : AsyncSocketAdapter(inner) {}

    // A TLS adapter around `socket` (owned by the adapter).
    static SSLAdapter* Wrap(AsyncSocket* socket);

    // Accept any certificate (expired, untrusted, for another name).
    bool ignore_bad_cert() const { return ignore_bad_cert_; }
    void set_ignore_bad_cert(bool ignore) { ignore_bad_cert_ = ignore; }

    // Starts TLS for `host` now (inner socket connected) or at the inner
    // connect. A restartable adapter starts again at the next connect after
    // a close. 0, ERROR_ALREADY_INITIALIZED, or a handshake failure.
    virtual int BeginTls(const std::string& host, bool restartable) = 0;

private:
    bool ignore_bad_cert_ = false;
};

// The adapter over the platform's TLS client.
class OpenSSLAdapter : public SSLAdapter, public MessageHandler {
public:
    enum State { SSL_NONE = 0, SSL_WAIT = 1, SSL_CONNECTING = 2, SSL_CONNECTED = 3, SSL_ERROR = 4 };
    // Sends answer WSAEWOULDBLOCK while more than this waits to go out, so a
    // large upload is never held whole in memory.
    static constexpr size_t kMaxQueuedOutput = 256 * 1024;

    explicit OpenSSLAdapter(AsyncSocket* inner);
    ~OpenSSLAdapter() override;

    int BeginTls(const std::string& host, bool restartable) override;

    int Send(const void* data, size_t length) override;
    int Recv(void* buffer, size_t size) override;
    int Close() override;
    ConnState GetState() const override;

    void OnMessage(Message* msg) override;

    State state() const { return state_; }
    // Encrypted bytes not yet taken by the inner socket.
    size_t queued_output() const;

protected:
    void OnConnectEvent(AsyncSocket* socket) override;
    void OnReadEvent(AsyncSocket* socket) override;
    void OnWriteEvent(AsyncSocket* socket) override;
    void OnCloseEvent(AsyncSocket* socket, int error) override;

private:
    struct Session;

    int BeginHandshake();
    int ContinueHandshake();
    int ProcessHandshakeResult(int status);
    int DecryptInput();
    int Flush();
    // Reads what the inner socket holds into the input queue; false when
    // reading failed (the adapter has failed then).
    bool ReadInner();
    void PostReadNotification();
    void Fail(int code);
    int RefuseUnlessConnected();

    State state_ = SSL_NONE;
    std::string host_;
    bool restartable_ = false;
    bool close_pending_ = false;
    bool read_posted_ = false;
    bool failure_reported_ = false;  // a close event with the failure went out
    bool peer_close_seen_ = false;   // the peer's close notice came
    bool close_reported_ = false;    // a close event for the peer's close went out
    bool inner_unread_ = false;      // a read round stopped with bytes left in the socket
    std::unique_ptr<Session> session_;
};

}  // namespace netbase
