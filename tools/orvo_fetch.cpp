// orvo-fetch: runs HTTP exchanges with the base library's HttpClient on a
// network thread of its own and prints what the client reports.
//
//   orvo-fetch [--head] [--post-data TEXT | --post FILE] [--header "Name: value"]...
//              [--no-redirect] [--out FILE] [--repeat N] [--pool new|reuse]
//              [--show-headers] [--timeout MS] [--cache DIR] URL
//   orvo-fetch --async [--insecure] [--proxy http|socks5://[USER:PASS@]HOST:PORT]
//              [--deny HOST[:PORT]]... [--head] [--post-data TEXT | --post FILE]
//              [--header "Name: value"]... [--no-redirect] [--out FILE] [--timeout MS] URL
//
// With --async the exchange runs as one AsyncHttpRequest on a worker thread,
// started and released from the tool's own network thread, with --timeout
// as its time-out; http and https URLs. --insecure accepts any certificate,
// --proxy goes through an HTTPS (http://) or SOCKS5 proxy, and every --deny
// refuses outgoing TCP to that host (and port; without one, any port). It
// prints one line at the end, "done error=E status=S bytes=N location=TEXT",
// and exits 0 when E is 0 and S below 400, else 1.
//
// With --cache the client keeps answers in a disk cache in DIR (at most
// 64 MB): a fresh stored copy answers with a "complete" line alone.
//
// Lines printed: "header status=S chunked=0|1 size=N|unknown" for every
// answer's headers (followed by "  Name: value" lines with --show-headers),
// "complete error=E status=S bytes=N server=HOST:PORT path=PATH" when an
// exchange ends, "closed error=E" when an idle connection closes, "timeout"
// when the time ran out first, and at the end "sockets open=N", the socket
// descriptors the process still holds.
//
// Exit codes: 0 every exchange completed with error 0, 1 otherwise, 2 bad
// arguments (https URLs included without --async).
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/async_http_request.h"
#include "base/disk_cache.h"
#include "base/firewall_socket_server.h"
#include "base/http_client.h"
#include "base/socket_pool.h"
#include "base/worker_thread.h"

namespace {

using namespace netbase;

struct Options {
    bool head = false;
    bool has_post_data = false;
    std::string post_data;
    std::string post_file;
    std::vector<std::pair<std::string, std::string>> headers;
    bool no_redirect = false;
    std::string out;
    int repeat = 1;
    bool reuse_pool = false;
    bool show_headers = false;
    int timeout_ms = 30000;
    std::string cache_dir;
    std::string url;
    bool async = false;
    bool insecure = false;
    ProxySettings proxy;
    std::vector<NetAddress> denied;
};

// The cache's limit when --cache names a folder.
constexpr size_t kCacheLimit = 64u << 20;

int Usage(const char* why) {
    std::fprintf(stderr,
                 "orvo-fetch: %s\n"
                 "usage: orvo-fetch [--head] [--post-data TEXT | --post FILE] [--header \"Name: value\"]...\n"
                 "                  [--no-redirect] [--out FILE] [--repeat N] [--pool new|reuse]\n"
                 "                  [--show-headers] [--timeout MS] [--cache DIR] URL\n"
                 "       orvo-fetch --async [--insecure] [--proxy http|socks5://[USER:PASS@]HOST:PORT]\n"
                 "                  [--deny HOST[:PORT]]... [--head] [--post-data TEXT | --post FILE]\n"
                 "                  [--header \"Name: value\"]... [--no-redirect] [--out FILE] [--timeout MS] URL\n",
                 why);
    return 2;
}

bool ParseCount(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v <= 0 || v > 1000000000L) return false;
    *value = static_cast<int>(v);
    return true;
}

// HOST:PORT, resolved; without a required port the port may be left out (0).
bool ParseHostPort(const std::string& text, bool port_required, NetAddress* address) {
    const size_t colon = text.rfind(':');
    std::string host = text;
    long port = 0;
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        char* end = nullptr;
        const std::string digits = text.substr(colon + 1);
        port = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end || port <= 0 || port > 65535) return false;
    } else if (port_required) {
        return false;
    }
    if (host.empty()) return false;
    const uint32_t ip = ParseOrLookupIPv4(host, true);
    if (ip == 0) return false;
    *address = NetAddress(ip, static_cast<uint16_t>(port));
    return true;
}

// http://[USER:PASS@]HOST:PORT (an HTTPS proxy) or socks5://...
bool ParseProxy(const std::string& text, ProxySettings* proxy) {
    std::string rest;
    if (strncasecmp(text.c_str(), "http://", 7) == 0) {
        proxy->type = PROXY_HTTPS;
        rest = text.substr(7);
    } else if (strncasecmp(text.c_str(), "socks5://", 9) == 0) {
        proxy->type = PROXY_SOCKS5;
        rest = text.substr(9);
    } else {
        return false;
    }
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        const size_t colon = credentials.find(':');
        proxy->username = credentials.substr(0, colon);
        if (colon != std::string::npos)
            proxy->password = CryptStringHolder(new PlainCryptStringImpl(credentials.substr(colon + 1)));
        rest = rest.substr(at + 1);
    }
    return ParseHostPort(rest, true, &proxy->address);
}

// Empty when the arguments are fine, else why not.
std::string ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--head") {
            o->head = true;
        } else if (arg == "--no-redirect") {
            o->no_redirect = true;
        } else if (arg == "--show-headers") {
            o->show_headers = true;
        } else if (arg == "--async") {
            o->async = true;
        } else if (arg == "--insecure") {
            o->insecure = true;
        } else if (!has_value && arg.rfind("--", 0) == 0) {
            return arg + " needs a value";
        } else if (arg == "--post-data") {
            o->has_post_data = true;
            o->post_data = argv[++i];
        } else if (arg == "--post") {
            o->post_file = argv[++i];
        } else if (arg == "--header") {
            const std::string line = argv[++i];
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) return "a header is \"Name: value\"";
            size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            o->headers.emplace_back(line.substr(0, colon), line.substr(value));
        } else if (arg == "--out") {
            o->out = argv[++i];
        } else if (arg == "--repeat") {
            if (!ParseCount(argv[++i], &o->repeat)) return "--repeat needs a positive count";
        } else if (arg == "--timeout") {
            if (!ParseCount(argv[++i], &o->timeout_ms)) return "--timeout needs milliseconds";
        } else if (arg == "--cache") {
            o->cache_dir = argv[++i];
        } else if (arg == "--proxy") {
            if (!ParseProxy(argv[++i], &o->proxy)) return "--proxy is http://[USER:PASS@]HOST:PORT or socks5://...";
        } else if (arg == "--deny") {
            NetAddress address;
            if (!ParseHostPort(argv[++i], false, &address)) return "--deny needs HOST[:PORT]";
            o->denied.push_back(address);
        } else if (arg == "--pool") {
            const std::string kind = argv[++i];
            if (kind != "new" && kind != "reuse") return "--pool is new or reuse";
            o->reuse_pool = kind == "reuse";
        } else if (arg.rfind("--", 0) == 0 || !o->url.empty()) {
            return "unexpected argument " + arg;
        } else {
            o->url = arg;
        }
    }
    if (o->url.empty()) return "no URL";
    if (o->has_post_data && !o->post_file.empty()) return "--post-data and --post exclude each other";
    if (!Url(o->url).valid()) return "not an http URL: " + o->url;
    const bool async_only = o->insecure || o->proxy.type != PROXY_NONE || !o->denied.empty();
    if (!o->async) {
        if (Url(o->url).secure()) return "https URLs need --async";
        if (async_only) return "--insecure, --proxy and --deny need --async";
    } else if (o->repeat != 1 || o->reuse_pool || !o->cache_dir.empty() || o->show_headers) {
        return "--repeat, --pool, --cache and --show-headers do not go with --async";
    }
    return "";
}

int OpenSockets() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    char link[64];
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t len = readlink(path.c_str(), link, sizeof(link) - 1);
        if (len > 0 && std::string(link, static_cast<size_t>(len)).rfind("socket:", 0) == 0) ++n;
    }
    closedir(d);
    return n;
}

// The request (verb, body, headers) and the response document as the
// options ask; false, with the reason printed, when a file cannot be opened.
bool PrepareExchange(const Options& options, HttpClient* client) {
    if (options.has_post_data) {
        client->PreparePost(options.url, "application/x-www-form-urlencoded",
                            new MemoryStream(options.post_data.data(), options.post_data.size()));
    } else if (!options.post_file.empty()) {
        auto file = std::make_unique<FileStream>();
        if (!file->Open(options.post_file, "rb")) {
            std::fprintf(stderr, "orvo-fetch: cannot read %s\n", options.post_file.c_str());
            return false;
        }
        client->PreparePost(options.url, "application/octet-stream", file.release());
    } else {
        client->PrepareGet(options.url);
    }
    if (options.head) client->request().verb = HV_HEAD;
    for (const auto& [name, value] : options.headers) client->request().SetHeader(name, value);
    if (options.out.empty()) {
        client->response().document.reset(new MemoryStream);
        return true;
    }
    auto file = std::make_unique<FileStream>();
    if (!file->Open(options.out, "wb")) {
        std::fprintf(stderr, "orvo-fetch: cannot write %s\n", options.out.c_str());
        return false;
    }
    client->response().document = std::move(file);
    return true;
}

// Lives on the network thread: starts exchanges when asked and reports
// their signals; the main thread waits for each to end.
class Fetcher : public MessageHandler, public sigslot::has_slots {
public:
    enum { MSG_START = 1, MSG_RESET = 2 };

    Fetcher(const Options& options, StreamPool* pool, DiskCache* cache)
        : options_(options), client_("orvo-fetch/1.0", pool) {
        client_.set_cache(cache);
        client_.HeaderAvailable.connect(this, &Fetcher::OnHeader);
        client_.Complete.connect(this, &Fetcher::OnComplete);
        client_.Closed.connect(this, &Fetcher::OnClosed);
    }
    ~Fetcher() override { disconnect_all(); }

    void OnMessage(Message* msg) override {
        if (msg->message_id == MSG_START) {
            if (!Prepare()) {
                Finish(false);
                return;
            }
            client_.Start();
        } else if (msg->message_id == MSG_RESET) {
            client_.Reset();
        }
    }

    // Waits for the running exchange; false when the time ran out.
    bool WaitDone(int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool in_time =
            done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; });
        return in_time;
    }
    void Rearm() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = false;
    }
    void WaitAfterReset() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; });
    }
    bool all_ok() const { return all_ok_; }

private:
    bool Prepare() {
        if (!PrepareExchange(options_, &client_)) return false;
        client_.set_fail_redirect(options_.no_redirect);
        return true;
    }

    void OnHeader(const HttpClient* client, bool chunked, uint32_t size) {
        const std::string size_text = size == kHttpSizeUnknown ? "unknown" : std::to_string(size);
        std::printf("header status=%u chunked=%d size=%s\n", client->response().scode, chunked ? 1 : 0,
                    size_text.c_str());
        if (options_.show_headers)
            for (const auto& [name, value] : client->response()) std::printf("  %s: %s\n", name.c_str(), value.c_str());
        std::fflush(stdout);
    }

    void OnComplete(HttpClient* client, int error) {
        size_t bytes = 0;
        if (StreamInterface* document = client->response().document.get()) {
            if (auto* file = dynamic_cast<FileStream*>(document)) file->Flush();
            document->GetSize(&bytes);
        }
        std::printf("complete error=%d status=%u bytes=%zu server=%s path=%s\n", error, client->response().scode,
                    bytes, client->server().ToText().c_str(), client->request().path.c_str());
        std::fflush(stdout);
        Finish(error == 0);
    }

    void OnClosed(HttpClient*, int error) {
        std::printf("closed error=%d\n", error);
        std::fflush(stdout);
    }

    void Finish(bool ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ok) all_ok_ = false;
        done_ = true;
        done_cv_.notify_all();
    }

    const Options& options_;
    HttpClient client_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool all_ok_ = true;
};

// Lives on the network thread: makes the one request there (so its end is
// reported there), lets it go, and prints its outcome at WorkDone.
class AsyncFetcher : public MessageHandler, public sigslot::has_slots {
public:
    enum { MSG_START = 1 };

    AsyncFetcher(const Options& options, FirewallGroup* firewall) : options_(options), firewall_(firewall) {}
    ~AsyncFetcher() override { disconnect_all(); }

    void OnMessage(Message* msg) override {
        if (msg->message_id != MSG_START) return;
        auto* request = new AsyncHttpRequest("orvo-fetch/1.0");
        if (!Prepare(request)) {
            request->Destroy();
            Finish(false);
            return;
        }
        request->WorkDone.connect(this, &AsyncFetcher::OnWorkDone);
        request->Start();
        request->Release();
    }

    // False when nothing was reported in time.
    bool WaitDone(int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; });
    }
    bool ok() const { return ok_; }

private:
    bool Prepare(AsyncHttpRequest* request) {
        if (!PrepareExchange(options_, &request->client())) return false;
        const Url url(options_.url);
        request->set_host(url.host());
        request->set_port(url.port());
        request->set_secure(url.secure());
        request->set_ignore_bad_cert(options_.insecure);
        request->set_proxy(options_.proxy);
        if (!options_.denied.empty()) request->set_firewall(firewall_);
        request->set_timeout(options_.timeout_ms);
        request->set_fail_redirect(options_.no_redirect);
        return true;
    }

    void OnWorkDone(SignalThread* thread) {
        auto* request = static_cast<AsyncHttpRequest*>(thread);
        const HttpResponseData& response = request->client().response();
        size_t bytes = 0;
        if (StreamInterface* document = response.document.get()) {
            if (auto* file = dynamic_cast<FileStream*>(document)) file->Flush();
            document->GetSize(&bytes);
        }
        std::printf("done error=%d status=%u bytes=%zu location=%s\n", request->error(), response.scode, bytes,
                    request->response_location().c_str());
        std::fflush(stdout);
        Finish(request->error() == 0 && response.scode < 400);
    }

    void Finish(bool ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        done_ = true;
        done_cv_.notify_all();
    }

    const Options& options_;
    FirewallGroup* firewall_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool ok_ = false;
};

int RunAsync(const Options& options) {
    FirewallGroup firewall;
    for (const NetAddress& address : options.denied) firewall.AddFilter(false, FP_TCP, FD_OUT, address);
    Thread network;
    network.SetName("orvo-fetch-net");
    AsyncFetcher fetcher(options, &firewall);
    if (!network.Start()) {
        std::fprintf(stderr, "orvo-fetch: no network thread\n");
        return 1;
    }
    network.Post(&fetcher, AsyncFetcher::MSG_START);
    // The request keeps its own time-out; this only guards against a hang.
    const bool reported = fetcher.WaitDone(options.timeout_ms + 10000);
    if (!reported) std::printf("timeout\n");
    network.Stop();
    return reported && fetcher.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string why = ParseArgs(argc, argv, &options);
    if (!why.empty()) return Usage(why.c_str());
    if (options.async) return RunAsync(options);

    // Set up before the network thread starts; used on that thread only.
    std::unique_ptr<FolderDiskCache> cache;
    if (!options.cache_dir.empty()) {
        cache = std::make_unique<FolderDiskCache>();
        if (!cache->SetUp(options.cache_dir, kCacheLimit)) {
            std::fprintf(stderr, "orvo-fetch: cannot keep a cache in %s\n", options.cache_dir.c_str());
            return 1;
        }
    }
    bool ok = true;
    {
        Thread network;
        network.SetName("orvo-fetch-net");
        std::unique_ptr<StreamPool> pool;
        if (options.reuse_pool)
            pool = std::make_unique<ReuseSocketPool>(network.socketserver());
        else
            pool = std::make_unique<NewSocketPool>(network.socketserver());
        Fetcher fetcher(options, pool.get(), cache.get());
        if (!network.Start()) {
            std::fprintf(stderr, "orvo-fetch: no network thread\n");
            return 1;
        }
        for (int i = 0; i < options.repeat; ++i) {
            fetcher.Rearm();
            network.Post(&fetcher, Fetcher::MSG_START);
            if (!fetcher.WaitDone(options.timeout_ms)) {
                std::printf("timeout\n");
                std::fflush(stdout);
                network.Send(&fetcher, Fetcher::MSG_RESET);
                fetcher.WaitAfterReset();
                ok = false;
            }
        }
        ok = ok && fetcher.all_ok();
        std::printf("sockets open=%d\n", OpenSockets());
        std::fflush(stdout);
        network.Stop();
    }
    return ok ? 0 : 1;
}
