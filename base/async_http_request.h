// One complete HTTP exchange run on a worker thread of its own (with its own
// sockets, socket factory and connection), bounded by a time-out, and the
// socket factory that stacks the adapters such an exchange asks for:
// logging, a proxy tunnel, TLS.
#pragma once

#include <cstdint>
#include <string>

#include "base/crypt_string.h"
#include "base/http_client.h"
#include "base/signal_thread.h"
#include "base/socket_server.h"

namespace netbase {

class FirewallGroup;

class SslSocketFactory : public SocketFactory {
public:
    // The socket server is not owned.
    SslSocketFactory(SocketServer* server, const std::string& agent) : server_(server), agent_(agent) {}

    Socket* CreateSocket(int type) override { return server_->CreateSocket(type); }
    AsyncSocket* CreateAsyncSocket(int type) override;

    void SetProxy(const ProxySettings& proxy) { proxy_ = proxy; }
    // Sockets speak TLS for this host from their connect on; empty for none.
    void SetSsl(const std::string& host) { ssl_host_ = host; }
    void set_ignore_bad_cert(bool ignore) { ignore_bad_cert_ = ignore; }
    // With a label, sockets log their bytes: those on the wire when hex
    // dumping, the plain text above TLS otherwise.
    void SetLogging(int severity, const std::string& label, bool hex_dump) {
        log_severity_ = severity;
        log_label_ = label;
        hex_dump_ = hex_dump;
    }

private:
    SocketServer* server_;
    ProxySettings proxy_;
    std::string ssl_host_;
    std::string log_label_;
    int log_severity_ = 1;
    bool hex_dump_ = false;
    std::string agent_;
    bool ignore_bad_cert_ = false;
};

// Notes the end of a client's exchange and wakes the socket server waited on.
class HttpMonitor : public sigslot::has_slots {
public:
    explicit HttpMonitor(SocketServer* server) : server_(server) {}
    void Connect(HttpClient* client) { client->Complete.connect(this, &HttpMonitor::OnHttpClientComplete); }
    void OnHttpClientComplete(HttpClient* client, int error);
    bool complete() const { return complete_; }
    int error() const { return error_; }

private:
    bool complete_ = false;
    int error_ = 0;
    SocketServer* server_;
};

class AsyncHttpRequest : public SignalThread, public sigslot::has_slots {
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit AsyncHttpRequest(const std::string& agent);

    void set_proxy(const ProxySettings& proxy) { proxy_ = proxy; }
    // Outgoing and incoming traffic is filtered by the group's rules (not owned).
    void set_firewall(FirewallGroup* firewall) { firewall_ = firewall; }
    void set_host(const std::string& host) { host_ = host; }
    void set_port(uint16_t port) { port_ = port; }
    void set_secure(bool secure) { secure_ = secure; }
    void set_ignore_bad_cert(bool ignore) { ignore_bad_cert_ = ignore; }
    // For the whole exchange, redirects included; an exchange that stalls
    // ends earlier, after the client's idle time-out (with HE_TIMEOUT).
    void set_timeout(int ms) { timeout_ms_ = ms; }
    // 3xx answers are delivered, their Location kept as response_location.
    void set_fail_redirect(bool fail) { fail_redirect_ = fail; }

    // The owner fills the request (and the response document) before Start
    // and reads the response once the work is done.
    HttpClient& client() { return client_; }
    const std::string& response_location() const { return response_location_; }
    // The exchange's error (HttpError); 6 after a time-out. With any error
    // the response is cleared to status 500, so a body cut short never
    // reads as a success.
    int error() const { return error_; }

protected:
    void DoWork() override;

private:
    // Serves the socket events and the worker's own messages (TLS read
    // notices among them) until the monitor saw the end or the time ran out.
    void WaitForCompletion(SocketServer* server, const HttpMonitor& monitor);

    ProxySettings proxy_;
    FirewallGroup* firewall_ = nullptr;
    std::string host_;
    uint16_t port_ = 80;
    bool secure_ = false;
    bool ignore_bad_cert_ = false;
    int timeout_ms_ = kDefaultTimeoutMs;
    bool fail_redirect_ = false;
    HttpClient client_;
    std::string response_location_;
    int error_ = 0;
};

}  // namespace netbase
