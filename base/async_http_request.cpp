#include "base/async_http_request.h"

#include <algorithm>
#include <memory>

#include "base/firewall_socket_server.h"
#include "base/proxy_sockets.h"
#include "base/socket_adapters.h"
#include "base/socket_pool.h"
#include "base/ssl_adapter.h"
#include "base/time.h"

namespace netbase {

AsyncSocket* SslSocketFactory::CreateAsyncSocket(int type) {
    AsyncSocket* socket = server_->CreateAsyncSocket(type);
    if (!socket) return nullptr;
    const bool logging = !log_label_.empty();
    // Below TLS the log shows the bytes on the wire.
    if (logging && hex_dump_) socket = new LoggingSocketAdapter(socket, log_severity_, log_label_, true);
    if (proxy_.type == PROXY_SOCKS5) {
        socket = new AsyncSocksProxySocket(socket, proxy_.address, proxy_.username, proxy_.password);
    } else if (proxy_.type != PROXY_NONE) {
        socket = new AsyncHttpsProxySocket(socket, agent_, proxy_.address, proxy_.username, proxy_.password);
    }
    if (!ssl_host_.empty()) {
        SSLAdapter* ssl = SSLAdapter::Wrap(socket);
        ssl->set_ignore_bad_cert(ignore_bad_cert_);
        // Restartable: a pooled socket that reconnects speaks TLS again.
        ssl->BeginTls(ssl_host_, true);
        socket = ssl;
    }
    if (logging && !hex_dump_) socket = new LoggingSocketAdapter(socket, log_severity_, log_label_, false);
    return socket;
}

void HttpMonitor::OnHttpClientComplete(HttpClient*, int error) {
    complete_ = true;
    error_ = error;
    server_->Wake();
}

AsyncHttpRequest::AsyncHttpRequest(const std::string& agent) : client_(agent, nullptr) {}

void AsyncHttpRequest::WaitForCompletion(SocketServer* server, const HttpMonitor& monitor) {
    Thread* self = worker();
    const uint32_t start = TickNow();
    while (!monitor.complete() && !self->IsStopping()) {
        const int left = timeout_ms_ - TicksSince(start);
        if (left <= 0) return;
        // A stalled exchange ends here, through the client's own Complete.
        const int idle_left = client_.CheckIdle();
        if (monitor.complete()) return;
        server->Wait(idle_left >= 0 ? std::min(left, idle_left) : left, true);
        Message msg;
        while (!monitor.complete() && self->Get(&msg, 0)) self->Dispatch(&msg);
    }
}

void AsyncHttpRequest::DoWork() {
    // The worker's own socket server: its queue waits on it too, so the
    // messages sockets post to themselves are served in the same wait.
    SocketServer* server = worker()->socketserver();
    std::unique_ptr<FirewallSocketServer> firewall;
    if (firewall_) {
        firewall = std::make_unique<FirewallSocketServer>(server, firewall_);
        server = firewall.get();
    }
    SslSocketFactory factory(server, client_.agent());
    factory.SetProxy(proxy_);
    factory.set_ignore_bad_cert(ignore_bad_cert_);
    if (secure_) factory.SetSsl(host_);
    ReuseSocketPool pool(&factory);
    client_.set_pool(&pool);
    // Through an HTTP proxy a plain request goes to the proxy itself.
    if (port_ == 80 && (proxy_.type == PROXY_HTTPS || proxy_.type == PROXY_UNKNOWN)) client_.set_proxy(proxy_);
    client_.set_fail_redirect(fail_redirect_);
    client_.SetServer(NetAddress(host_, port_, true));

    HttpMonitor monitor(server);
    monitor.Connect(&client_);
    client_.Start();
    WaitForCompletion(server, monitor);
    if (!monitor.complete()) {
        // The reset ends the exchange with its own error and clears the
        // response to status 500.
        client_.Reset();
        error_ = HE_OPERATION_CANCELLED;
    } else {
        error_ = monitor.error();
        if (error_ != HE_NONE) {
            client_.response().Clear(true);
        } else {
            client_.response().HasHeader(HH_LOCATION, &response_location_);
        }
    }
    client_.Complete.disconnect(&monitor);
    client_.ReturnStream();
    client_.set_pool(nullptr);
}

}  // namespace netbase
