// Sockets that reach their destination through a proxy: an HTTP CONNECT
// tunnel that answers the proxy's authentication challenges, and SOCKS
// version 5 with an optional user name and password. Both hold the input
// until the tunnel stands, so their user sees the connect event only once
// the destination is reachable.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/crypt_string.h"
#include "base/http_auth.h"
#include "base/socket_adapters.h"

namespace netbase {

// Shows a notice to the user (caption, text). By default one line on
// standard error; the shell may show a message box instead. Called on the
// network thread, which must never wait for the UI thread.
using ProxyNoticeHook = std::function<void(const std::string& caption, const std::string& text)>;
// Returns the previous hook; an empty function restores the default.
ProxyNoticeHook SetProxyNoticeHook(ProxyNoticeHook hook);

class AsyncHttpsProxySocket : public BufferedReadAdapter {
public:
    enum State {
        PS_LEADER = 0,          // CONNECT sent, waiting for the status line
        PS_AUTHENTICATE = 1,    // 407 received, reading challenges
        PS_SKIP_HEADERS = 2,    // a challenge was answered, reading the rest
        PS_ERROR_HEADERS = 3,   // failed; the error waits for the end of the headers
        PS_TUNNEL_HEADERS = 4,  // 200 received, reading the rest of the headers
        PS_SKIP_BODY = 5,       // skipping the body of a 407
        PS_TUNNEL = 6,
        PS_WAIT_CLOSE = 7,      // closing to reconnect
        PS_IDLE = 8,
    };

    AsyncHttpsProxySocket(AsyncSocket* inner, const std::string& user_agent, const NetAddress& proxy,
                          const std::string& username, const CryptStringHolder& password);
    ~AsyncHttpsProxySocket() override;

    int Connect(const NetAddress& destination) override;
    NetAddress GetRemoteAddress() const override { return destination_; }
    int Close() override;
    State state() const { return state_; }

protected:
    void OnConnectEvent(AsyncSocket* socket) override;
    void ConsumeHeld(char* buffer, size_t* length) override;

private:
    void SendRequest();
    void ProcessLine(const std::string& line);
    void ProcessChallenge(const std::string& challenge);
    void EndOfHeaders();
    void EndOfAnswer();
    void Reconnect();
    void ShowIncompatibleNotice();
    // Records the failure; it is carried out once the input is handled.
    void SetFailure(int code);
    void Fail(int code);

    NetAddress proxy_;
    NetAddress destination_;
    std::string agent_;
    std::string user_;
    CryptStringHolder pass_;
    std::string auth_line_;  // "Proxy-Authorization: ...\r\n" or empty
    std::unique_ptr<HttpAuthContext> context_;
    State state_ = PS_IDLE;
    int error_ = 0;
    bool expect_close_ = true;
    size_t content_length_ = 0;
    std::string unknown_schemes_;
    bool failed_ = false;
    int failure_code_ = 0;
};

class AsyncSocksProxySocket : public BufferedReadAdapter {
public:
    enum State { SS_HELLO = 0, SS_AUTH = 1, SS_CONNECT = 2, SS_TUNNEL = 3, SS_ERROR = 4 };
    // Names, passwords and host names travel with a one-byte length.
    static constexpr size_t kMaxFieldLength = 255;

    AsyncSocksProxySocket(AsyncSocket* inner, const NetAddress& proxy, const std::string& username,
                          const CryptStringHolder& password);

    // Fails at once (-1, error 0) when the user name, the password or the
    // destination's host name is longer than a SOCKS field can carry.
    int Connect(const NetAddress& destination) override;
    NetAddress GetRemoteAddress() const override { return destination_; }
    State state() const { return state_; }

protected:
    void OnConnectEvent(AsyncSocket* socket) override;
    void ConsumeHeld(char* buffer, size_t* length) override;

private:
    void SendHello();
    void SendAuth();
    void SendConnect();
    // Parses one answer for the current state from the front of the held
    // bytes; returns the bytes it used, 0 while the answer is incomplete.
    size_t ParseAnswer(const char* data, size_t length);
    void Fail(int code);

    NetAddress proxy_;
    NetAddress destination_;
    std::string user_;
    CryptStringHolder pass_;
    State state_ = SS_ERROR;
    bool failed_ = false;
    int failure_code_ = 0;
};

}  // namespace netbase
