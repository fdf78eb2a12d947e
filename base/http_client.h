// HttpClient: one HTTP/1.x exchange at a time over connections from a stream
// pool. It fills the request, sends it through its HttpBase connection, reads
// the answer, follows redirects and reports through signals, all on the
// thread that serves the pool's sockets; nothing blocks but the name lookup
// at connect. Url parses the URLs it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/crypt_string.h"
#include "base/disk_cache.h"
#include "base/http_auth.h"
#include "base/http_base.h"
#include "base/http_common.h"
#include "base/net_address.h"
#include "base/sigslot.h"
#include "base/socket_pool.h"

namespace netbase {

// An http or https URL taken apart. Text that is not one (another scheme, no
// host, a host with blanks, controls or bytes above 0x7E, a port of 0 or above
// 65535) leaves host, path and query empty.
class Url {
public:
    explicit Url(const std::string& text);

    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; }  // with its "?"
    uint16_t port() const { return port_; }
    bool secure() const { return secure_; }
    bool valid() const { return !host_.empty(); }
    std::string FullPath() const { return path_ + query_; }

private:
    std::string host_;
    std::string path_;
    std::string query_;
    uint16_t port_ = 80;
    bool secure_ = false;
};

uint16_t DefaultPortForScheme(bool secure);
bool HttpStatusIsRedirect(uint32_t code);
// Whether `host` is the cookie domain or a name under it (a leading "." of
// the domain is ignored; no case). False for an empty domain.
bool HostWithinDomain(const std::string& host, const std::string& domain);

class HttpClient : public IHttpNotify {
public:
    // Redirects followed for one Start; one more ends the exchange.
    static constexpr int kMaxRedirects = 10;
    // Interim (1xx) answers taken for one Start; one more ends the exchange.
    static constexpr int kMaxInterimAnswers = 10;
    // An exchange that moves less than HttpBase::kProgressBytes in this time
    // ends with HE_TIMEOUT (checked by whoever serves the client's thread,
    // through CheckIdle).
    static constexpr int kDefaultIdleTimeoutMs = 30000;
    // The overall deadline that callers fetching a small answer give their
    // exchanges: a trickle that keeps the idle time-out away still ends.
    static constexpr int kSmallAnswerDeadlineMs = 60000;

    // The pool is not owned and must outlive the client.
    HttpClient(const std::string& agent, StreamPool* pool);
    // Ends any exchange without a signal and gives the stream back.
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // (client, chunked, body size or all ones when unknown) when an answer's
    // headers are in; every followed redirect shows one too.
    sigslot::signal3<const HttpClient*, bool, uint32_t> HeaderAvailable;
    // (client, error) exactly once for every exchange that Start began.
    sigslot::signal2<HttpClient*, int> Complete;
    // (client, error) when the connection closes while no exchange is active.
    sigslot::signal2<HttpClient*, int> Closed;

    // Clears server, request and response (documents deleted); an active
    // exchange ends with Complete and error 6.
    void Reset();
    // Stores the server and sets the Host header for it.
    void SetServer(const NetAddress& address);
    void PrepareGet(const std::string& url);
    // Takes ownership of the document.
    void PreparePost(const std::string& url, const std::string& content_type, StreamInterface* document);
    // Begins the exchange; ignored while one is under way. The caller sets
    // further headers and the response document before.
    void Start();
    // Streams come from `pool` from the next exchange on (not owned).
    void set_pool(StreamPool* pool) { pool_ = pool; }
    // Gives an attached, idle stream back to the pool.
    void ReturnStream();

    // With it set, 3xx answers are delivered instead of followed. A followed
    // one's body is never read: the Location is taken at once, on a new
    // connection.
    void set_fail_redirect(bool fail) { fail_redirect_ = fail; }
    bool fail_redirect() const { return fail_redirect_; }
    // Sends the request path as an absolute URL.
    void set_absolute_uri(bool absolute) { absolute_uri_ = absolute; }

    // The request's Cookie header goes only to hosts within this domain.
    // Without one it goes to the first host only, never across a redirect
    // to another. Kept across Reset.
    void set_cookie_domain(const std::string& domain) { cookie_domain_ = domain; }
    const std::string& cookie_domain() const { return cookie_domain_; }

    // 0 or less: no idle time-out. Kept across Reset.
    void set_idle_timeout(int ms) { idle_timeout_ms_ = ms; }
    int idle_timeout() const { return idle_timeout_ms_; }
    // The whole exchange (from Start, redirects included) may take at most
    // this long; 0 or less: no deadline (the default). Kept across Reset.
    void set_deadline(int ms) { deadline_ms_ = ms; }
    int deadline() const { return deadline_ms_; }
    // Ends the active exchange with HE_TIMEOUT (Complete fires) when it made
    // no progress for the idle time-out or is past its deadline. Returns the
    // ms until it must be checked again, or -1 when no exchange is active
    // (or it just ended, or there is neither time-out nor deadline).
    int CheckIdle();

    // With an HTTPS proxy (type 1) requests go out as HTTP/1.0 with an
    // absolute URL, and a 407 is answered from the proxy's credentials.
    void set_proxy(const ProxySettings& proxy) { proxy_ = proxy; }
    const ProxySettings& proxy() const { return proxy_; }
    // Answers are stored in and served from the cache (not owned; null for
    // none), which must outlive the client.
    void set_cache(DiskCache* cache) { cache_ = cache; }
    DiskCache* cache() const { return cache_; }

    HttpRequestData& request() { return request_; }
    const HttpRequestData& request() const { return request_; }
    HttpResponseData& response() { return response_; }
    const HttpResponseData& response() const { return response_; }
    const NetAddress& server() const { return server_; }
    const std::string& agent() const { return agent_; }

protected:
    HttpError OnHeaderComplete(bool chunked, uint32_t* data_size) override;
    void OnComplete(HttpMode mode, HttpError error) override;
    void OnClosed(HttpError error) override;

private:
    enum CacheState { CS_READY, CS_WRITING, CS_READING, CS_VALIDATING };

    void StartExchange();
    // Sets up the request again for the Location; HE_NONE when it may go.
    HttpError PrepareRedirect();
    bool WillFollow() const;
    bool ViaHttpsProxy() const { return proxy_.type == PROXY_HTTPS; }
    bool IsProxyChallenge() const { return response_.scode == 407 && ViaHttpsProxy(); }
    // Answers the proxy's challenges in turn; true when the request went out
    // again with one answer. `error` becomes 9 when an answer was ready but
    // the request's document could not be sent again.
    bool AnswerProxyChallenge(HttpError* error);

    // True when a fresh stored copy answered the request (Complete fired);
    // a stale one may have set up a revalidation instead.
    bool AnswerFromCache();
    // Starts storing the answer whose headers just came in.
    void BeginCacheWrite();
    // Ends storing: the copy stays only when the exchange and the copy
    // both succeeded.
    void FinishCacheWrite(HttpError error);
    // A 304 to a revalidation: the stored answer, brought up to date.
    HttpError CompleteFromCache();

    std::string agent_;
    StreamPool* pool_;
    HttpBase connection_;
    NetAddress server_;
    HttpRequestData request_;
    HttpResponseData response_;
    bool fail_redirect_ = false;
    bool absolute_uri_ = false;
    std::string cookie_domain_;
    int idle_timeout_ms_ = kDefaultIdleTimeoutMs;
    int deadline_ms_ = 0;
    uint32_t start_tick_ = 0;
    bool body_unread_ = false;  // close the connection, not reuse it
    int redirects_ = 0;
    int interim_answers_ = 0;
    ProxySettings proxy_;
    std::unique_ptr<HttpAuthContext> auth_context_;
    DiskCache* cache_ = nullptr;
    CacheState cache_state_ = CS_READY;
    std::string cache_id_;
    StreamTap* cache_tap_ = nullptr;        // the response document while storing
    bool cache_has_document_ = false;  // whether the tap stands before the caller's document
};

}  // namespace netbase
