// Sockets that wrap another asynchronous socket and change part of its
// behaviour; they stack (logging, proxy, handshake, TLS) in the socket factory
// of the one-shot HTTP request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/socket.h"

namespace netbase {

// Passes every operation to the inner socket (owned) and re-emits its events
// as its own unless a subclass handles them.
class AsyncSocketAdapter : public AsyncSocket {
public:
    explicit AsyncSocketAdapter(AsyncSocket* inner);
    ~AsyncSocketAdapter() override;
    AsyncSocketAdapter(const AsyncSocketAdapter&) = delete;
    AsyncSocketAdapter& operator=(const AsyncSocketAdapter&) = delete;

    NetAddress GetLocalAddress() const override { return inner_->GetLocalAddress(); }
    NetAddress GetRemoteAddress() const override { return inner_->GetRemoteAddress(); }
    int Bind(const NetAddress& address) override { return inner_->Bind(address); }
    int Connect(const NetAddress& address) override { return inner_->Connect(address); }
    int Send(const void* data, size_t length) override { return inner_->Send(data, length); }
    int SendTo(const void* data, size_t length, const NetAddress& address) override {
        return inner_->SendTo(data, length, address);
    }
    int Recv(void* buffer, size_t size) override { return inner_->Recv(buffer, size); }
    int RecvFrom(void* buffer, size_t size, NetAddress* from) override { return inner_->RecvFrom(buffer, size, from); }
    int Listen(int backlog) override { return inner_->Listen(backlog); }
    Socket* Accept(NetAddress* from) override { return inner_->Accept(from); }
    int Close() override { return inner_->Close(); }
    int GetError() const override { return inner_->GetError(); }
    void SetError(int error) override { inner_->SetError(error); }
    ConnState GetState() const override { return inner_->GetState(); }
    int GuessMtu(uint16_t* mtu) override { return inner_->GuessMtu(mtu); }
    int SetOption(Option option, int value) override { return inner_->SetOption(option, value); }

protected:
    virtual void OnConnectEvent(AsyncSocket* socket);
    virtual void OnReadEvent(AsyncSocket* socket);
    virtual void OnWriteEvent(AsyncSocket* socket);
    virtual void OnCloseEvent(AsyncSocket* socket, int error);

    AsyncSocket* inner() const { return inner_.get(); }

private:
    std::unique_ptr<AsyncSocket> inner_;
};

// Holds incoming bytes in a fixed buffer while a subclass runs a handshake,
// and hands what it leaves unconsumed to the reader first afterwards.
class BufferedReadAdapter : public AsyncSocketAdapter {
public:
    static constexpr size_t kBufferSize = 1024;

    explicit BufferedReadAdapter(AsyncSocket* inner) : AsyncSocketAdapter(inner) {}

    int Send(const void* data, size_t length) override;
    int Recv(void* buffer, size_t size) override;

protected:
    void HoldInput(bool on) { buffering_ = on; }
    // Consumes what it can from the front of `buffer`; `length` is reduced to
    // the bytes left unconsumed, which stay at the front.
    virtual void ConsumeHeld(char* buffer, size_t* length) = 0;

    void OnReadEvent(AsyncSocket* socket) override;

private:
    char buffer_[kBufferSize] = {};
    size_t held_ = 0;
    bool buffering_ = false;
};

// A fixed pseudo-SSL exchange: sends a canned hello on connect and expects a
// canned answer before it lets data through.
class AsyncSSLSocket : public BufferedReadAdapter {
public:
    static constexpr size_t kHelloSize = 72;
    static constexpr size_t kAnswerSize = 79;
    static const uint8_t kHello[kHelloSize];
    static const uint8_t kAnswer[kAnswerSize];

    explicit AsyncSSLSocket(AsyncSocket* inner) : BufferedReadAdapter(inner) {}

    int Connect(const NetAddress& address) override;

protected:
    void OnConnectEvent(AsyncSocket* socket) override;
    void ConsumeHeld(char* buffer, size_t* length) override;
};

// Passes the bytes it moves to the data logger; events pass unchanged.
class LoggingSocketAdapter : public AsyncSocketAdapter {
public:
    LoggingSocketAdapter(AsyncSocket* inner, int severity, const std::string& label, bool hex_dump);

    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, const NetAddress& address) override;
    int Recv(void* buffer, size_t size) override;
    int RecvFrom(void* buffer, size_t size, NetAddress* from) override;

private:
    void Log(const void* data, int length, bool input);

    int severity_;
    std::string label_;
    bool hex_dump_;
};

}  // namespace netbase
