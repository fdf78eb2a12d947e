#include "base/http_client.h"

#include <strings.h>

#include <ctime>
#include <utility>
#include <vector>

#include "base/http_cache_policy.h"
#include "base/time.h"
#include "base/url_reference.h"

namespace netbase {

// ---- Url -------------------------------------------------------------------

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A host name never holds these; one that does would break the Host line.
bool IsHostText(const std::string& host) {
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return false;
    }
    return !host.empty();
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

Url::Url(const std::string& address) {
    // The fragment names a place within the answer, never part of the request.
    const std::string text = address.substr(0, address.find('#'));
    size_t start;
    if (StartsWithNoCase(text, "http://")) {
        start = 7;
    } else if (StartsWithNoCase(text, "https://")) {
        start = 8;
        secure_ = true;
    } else {
        return;
    }
    port_ = DefaultPortForScheme(secure_);
    const size_t colon = text.find(':', start);
    const size_t slash = text.find('/', start);
    if (colon == std::string::npos && slash == std::string::npos) {
        if (!IsHostText(text.substr(start))) return;
        host_ = text.substr(start);
        path_ = "/";
        return;
    }
    const size_t host_end = std::min(colon, slash);
    std::string host = text.substr(start, host_end - start);
    size_t rest = host_end;
    if (host_end == colon) {
        // The port runs over its digits; none, 0 or more than 16 bits make
        // the URL unusable rather than a different port.
        size_t end = colon + 1;
        uint32_t port = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && port <= 65535)
            port = port * 10 + static_cast<uint32_t>(text[end++] - '0');
        if (port == 0 || port > 65535) {
            *this = Url("");
            return;
        }
        port_ = static_cast<uint16_t>(port);
        rest = end;
    }
    if (!IsHostText(host)) {
        *this = Url("");
        return;
    }
    host_ = std::move(host);
    const size_t question = text.find('?', rest);
    if (question == std::string::npos) {
        path_ = text.substr(rest);
    } else {
        path_ = text.substr(rest, question - rest);
        query_ = text.substr(question);
    }
}

uint16_t DefaultPortForScheme(bool secure) { return secure ? 443 : 80; }

bool HttpStatusIsRedirect(uint32_t code) { return code / 100 == 3; }

bool HostWithinDomain(const std::string& host, const std::string& domain) {
    const std::string bare = !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
    if (bare.empty() || host.size() < bare.size()) return false;
    const size_t at = host.size() - bare.size();
    if (strcasecmp(host.c_str() + at, bare.c_str()) != 0) return false;
    return at == 0 || host[at - 1] == '.';
}

// ---- HttpClient ------------------------------------------------------------

HttpClient::HttpClient(const std::string& agent, StreamPool* pool) : agent_(agent), pool_(pool) {
    connection_.notify(this);
}

HttpClient::~HttpClient() {
    connection_.notify(nullptr);
    connection_.Abort(HE_SHUTDOWN);
    // A copy still being stored is incomplete: the cache must not keep it.
    FinishCacheWrite(HE_SHUTDOWN);
    ReturnStream();
}

void HttpClient::Reset() {
    FinishCacheWrite(HE_OPERATION_CANCELLED);
    cache_state_ = CS_READY;
    auth_context_.reset();
    server_.Clear();
    request_.Clear(true);
    response_.Clear(true);
    connection_.Abort(HE_OPERATION_CANCELLED);
}

void HttpClient::SetServer(const NetAddress& address) {
    server_ = address;
    request_.SetHeader(HH_HOST, address.port() == 80 ? address.HostText() : address.ToText());
}

void HttpClient::PrepareGet(const std::string& url) {
    Reset();
    const Url parsed(url);
    SetServer(NetAddress(parsed.host(), parsed.port(), false));
    request_.verb = HV_GET;
    request_.path = parsed.FullPath();
}

void HttpClient::PreparePost(const std::string& url, const std::string& content_type, StreamInterface* document) {
    PrepareGet(url);
    request_.verb = HV_POST;
    request_.SetContent(content_type, document);
}

void HttpClient::Start() {
    if (connection_.mode() != HM_NONE) return;
    redirects_ = 0;
    interim_answers_ = 0;
    start_tick_ = TickNow();
    connection_.MarkProgress();
    StartExchange();
}

int HttpClient::CheckIdle() {
    if (connection_.mode() == HM_NONE) return -1;
    int left = -1;
    for (const auto& [limit, since] : {std::pair{idle_timeout_ms_, connection_.progress_tick()},
                                       std::pair{deadline_ms_, start_tick_}}) {
        if (limit <= 0) continue;
        const int passed = TicksSince(since);
        if (passed >= limit) {
            connection_.Abort(HE_TIMEOUT);
            return -1;
        }
        if (left < 0 || limit - passed < left) left = limit - passed;
    }
    return left;
}

void HttpClient::StartExchange() {
    if (connection_.mode() != HM_NONE) return;
    if (request_.HasHeader(HH_TRANSFER_ENCODING)) {
        // Chunked requests are not sent; the caller still hears the end.
        Complete(this, HE_DEFAULT);
        return;
    }
    request_.SetHeader(HH_CONTENT_LENGTH, "0", false);
    request_.SetHeader(HH_USER_AGENT, agent_, false);
    if (!cookie_domain_.empty() && !HostWithinDomain(server_.HostText(), cookie_domain_))
        request_.ClearHeader(HH_COOKIE);
    // What goes on the wire, so that digests and the cache see the same.
    if (!StartsWithNoCase(request_.path, "http")) request_.path = EncodeRequestTarget(request_.path);
    request_.SetHeader(HH_CONNECTION, "Keep-Alive", false);
    if (StartsWithNoCase(request_.path, "http")) request_.SetHeader(HH_PROXY_CONNECTION, "Keep-Alive", false);
    if (ViaHttpsProxy()) request_.version = HVER_1_0;
    if ((absolute_uri_ || ViaHttpsProxy()) && !StartsWithNoCase(request_.path, "http://")) {
        std::string host;
        request_.HasHeader(HH_HOST, &host);
        request_.path.insert(0, "http://" + host);
    }
    // A server with neither name nor address (what an unusable URL leaves)
    // must not be connected: 0.0.0.0 would reach a listener on this machine.
    if (server_.hostname().empty() && server_.ipv4() == 0) {
        OnComplete(HM_CONNECT, HE_SOCKET_ERROR);
        return;
    }
    if (cache_ && cache_state_ == CS_READY && AnswerFromCache()) return;
    ReturnStream();
    int error = 0;
    StreamInterface* stream = pool_->AcquireStream(server_, &error);
    if (!stream || !connection_.Attach(stream)) {
        if (stream) pool_->ReleaseStream(stream);
        OnComplete(HM_CONNECT, HE_SOCKET_ERROR);
        return;
    }
    switch (stream->GetState()) {
    case SS_OPEN:
        connection_.Send(&request_);
        break;
    case SS_OPENING:
        break;  // the connection sends once the stream opens
    default:
        OnComplete(HM_CONNECT, HE_SOCKET_ERROR);
        break;
    }
}

void HttpClient::ReturnStream() {
    if (connection_.mode() != HM_NONE) return;
    if (StreamInterface* stream = connection_.Detach()) pool_->ReleaseStream(stream);
}

bool HttpClient::WillFollow() const {
    // A 304 answers validators, the cache's or the caller's own: it is an
    // answer, never a redirect.
    if (response_.scode == 304) return false;
    return HttpStatusIsRedirect(response_.scode) && !fail_redirect_;
}

HttpError HttpClient::OnHeaderComplete(bool chunked, uint32_t* data_size) {
    // A line break in a Location could only be meant to smuggle a header
    // into the next request.
    std::string location;
    if (response_.HasHeader(HH_LOCATION, &location) && HasLineBreak(location)) return HE_PROTOCOL;
    if (cache_state_ == CS_VALIDATING && response_.scode != 304) {
        // The server sent something new: the stored copy is out of date.
        cache_->Erase(cache_id_);
        cache_state_ = CS_READY;
    }
    if (request_.verb == HV_HEAD || !HttpStatusHasBody(response_.scode)) *data_size = 0;
    // A redirect's body is never needed, and one that never ends (or only
    // trickles) must not hold the exchange: it is left unread. A proxy
    // challenge's body is read only when short and of known length, since
    // its connection may carry the next step of the authentication. The
    // connection that still carries an unread body is closed.
    const bool short_challenge = IsProxyChallenge() && !chunked && *data_size <= kMaxChallengeBody;
    body_unread_ = (WillFollow() || (IsProxyChallenge() && !short_challenge)) && (chunked || *data_size != 0);
    const bool discard = WillFollow() || IsProxyChallenge();
    if (discard) {
        connection_.SetDiscardBody(true);
    } else if (!chunked && response_.document && *data_size != kHttpSizeUnknown) {
        if (!response_.document->ReserveSize(*data_size)) return HE_OVERFLOW;
    }
    HeaderAvailable(this, chunked, *data_size);
    if (cache_ && !discard && cache_state_ == CS_READY && HttpResponseMayBeCached(request_, response_)) {
        BeginCacheWrite();
    }
    if (body_unread_) *data_size = 0;  // as announced above, but left unread
    return HE_NONE;
}

void HttpClient::OnComplete(HttpMode mode, HttpError error) {
    if (error == HE_NONE) {
        if (mode == HM_CONNECT) {
            connection_.Send(&request_);
            return;
        }
        const bool interim = mode == HM_RECV && HttpStatusIsInformational(response_.scode);
        if (interim && ++interim_answers_ > kMaxInterimAnswers) {
            // A server that only ever says "wait" must not hold the exchange.
            error = HE_PROTOCOL;
        } else if (mode == HM_SEND || interim) {
            // The interim answer's headers do not belong to the final one.
            if (interim) response_.Clear(false);
            connection_.Receive(&response_);
            return;
        }
    }
    // After a failure the connection's state is unknown: never reuse it. A
    // redirect is followed on a new connection: a server may close the one
    // that carried it at any moment, even while the next request goes out.
    if (StreamInterface* stream = connection_.stream())
        if (error != HE_NONE || body_unread_ || WillFollow() || !HttpKeepsConnection(response_)) stream->Close();
    body_unread_ = false;
    if (error == HE_NONE && mode == HM_RECV && IsProxyChallenge()) {
        if (AnswerProxyChallenge(&error)) return;
    } else if (error == HE_NONE && mode == HM_RECV && WillFollow()) {
        error = PrepareRedirect();
        if (error == HE_NONE) {
            auth_context_.reset();
            response_.Clear(false);
            ReturnStream();
            StartExchange();
            return;
        }
    }
    if (cache_state_ == CS_VALIDATING) {
        if (error == HE_NONE && mode == HM_RECV && response_.scode == 304) error = CompleteFromCache();
        cache_state_ = CS_READY;
    }
    FinishCacheWrite(error);
    ReturnStream();
    Complete(this, error);
}

bool HttpClient::AnswerProxyChallenge(HttpError* error) {
    std::vector<std::string> challenges;
    const auto range = response_.HeaderRange(HH_PROXY_AUTHENTICATE);
    for (auto it = range.first; it != range.second; ++it) challenges.push_back(it->second);
    for (const auto& challenge : challenges) {
        std::string answer, method;
        const HttpAuthResult result =
            AnswerAuthChallenge(challenge.data(), challenge.size(), proxy_.address, ToString(request_.verb),
                                request_.path, proxy_.username, proxy_.password, &auth_context_, &answer, &method);
        if (result == HAR_IGNORE) continue;
        if (result != HAR_RESPONSE) break;  // credentials needed, or the exchange failed
        request_.SetHeader(HH_PROXY_AUTHORIZATION, answer);
        if (request_.document && !request_.document->Rewind()) {
            *error = HE_STREAM;
            continue;
        }
        // The context stays for the next step of the same authentication.
        response_.Clear(false);
        ReturnStream();
        StartExchange();
        return true;
    }
    return false;
}

// ---- Response cache ---------------------------------------------------------

bool HttpClient::AnswerFromCache() {
    const std::string id = HttpCacheId(request_);
    if (!cache_->Contains(id)) return false;
    HttpResponseData stored;
    if (!HttpReadCachedHeaders(cache_, id, &stored)) return false;
    switch (HttpCopyFreshness(stored, time(nullptr))) {
    case HCS_FRESH: {
        response_.Clear(false);
        for (const auto& [name, value] : stored) response_.AddHeader(name, value, false);
        response_.scode = 200;
        cache_state_ = CS_READING;
        const HttpError error = HttpCopyCachedBody(cache_, id, response_.document.get());
        cache_state_ = CS_READY;
        Complete(this, error);
        return true;
    }
    case HCS_STALE:
        if (HttpAddValidators(stored, &request_)) {
            cache_id_ = id;
            cache_state_ = CS_VALIDATING;
        }
        return false;
    case HCS_UNUSABLE:
        break;
    }
    return false;
}

void HttpClient::BeginCacheWrite() {
    const std::string id = HttpCacheId(request_);
    if (!cache_->BeginWrite(id)) return;
    StreamInterface* body = nullptr;
    if (!HttpWriteCachedHeaders(cache_, id, response_) || !(body = cache_->OpenForWrite(id, 1))) {
        cache_->EndWrite(id);
        cache_->Erase(id);
        return;
    }
    // Every body byte goes to the caller's document and, through the tap,
    // into the stored copy; a null stream stands in for a missing document.
    cache_has_document_ = response_.document != nullptr;
    StreamInterface* source = cache_has_document_ ? response_.document.release() : new NullStream;
    cache_tap_ = new StreamTap(source, body);
    response_.document.reset(cache_tap_);
    cache_id_ = id;
    cache_state_ = CS_WRITING;
}

void HttpClient::FinishCacheWrite(HttpError error) {
    if (cache_state_ != CS_WRITING) return;
    cache_state_ = CS_READY;
    bool stored = error == HE_NONE;
    if (response_.document.get() == cache_tap_) {
        int tap_error = 0;
        if (cache_tap_->TapResult(&tap_error) != SR_SUCCESS) stored = false;
        std::unique_ptr<StreamInterface> body(cache_tap_->DetachTap());
        body->Close();
        body.reset();
        std::unique_ptr<StreamInterface> source(cache_tap_->Detach());
        response_.document.reset(cache_has_document_ ? source.release() : nullptr);
    } else {
        stored = false;  // the document was replaced under the tap
    }
    cache_tap_ = nullptr;
    cache_->EndWrite(cache_id_);
    // A body cut short would be served later as the whole answer.
    if (!stored) cache_->Erase(cache_id_);
}

HttpError HttpClient::CompleteFromCache() {
    HttpResponseData stored;
    if (!HttpReadCachedHeaders(cache_, cache_id_, &stored)) return HE_CACHE;
    // The 304's own headers are the newer ones; the stored ones fill in the
    // rest (joining them would give values like "5,5").
    for (const auto& [name, value] : stored) response_.ChangeHeader(name, value, HC_NEW);
    if (cache_->BeginWrite(cache_id_)) {
        HttpWriteCachedHeaders(cache_, cache_id_, response_);
        cache_->EndWrite(cache_id_);
    }
    // Answered from the cache, as a fresh copy is.
    response_.scode = 200;
    return HttpCopyCachedBody(cache_, cache_id_, response_.document.get());
}

HttpError HttpClient::PrepareRedirect() {
    std::string location;
    if (!response_.HasHeader(HH_LOCATION, &location) || location.empty()) return HE_PROTOCOL;
    // A server that redirects in a circle must not keep the client forever.
    if (++redirects_ > kMaxRedirects) return HE_DEFAULT;
    if (!UrlReferenceHasScheme(location) && location.rfind("//", 0) != 0) {
        // A path on the same server, resolved against the request's own.
        std::string base = request_.path;
        if (StartsWithNoCase(base, "http")) base = Url(base).FullPath();
        request_.path = ResolveReferencePath(base, location);
    } else {
        // "//host/path" names another server without a scheme.
        if (location[0] == '/') location.insert(0, "http:");
        const Url url(location);
        if (!url.valid()) return HE_PROTOCOL;
        // The connection's security stays what it was: only host, port and
        // path follow the Location.
        if (cookie_domain_.empty() && strcasecmp(url.host().c_str(), server_.HostText().c_str()) != 0)
            request_.ClearHeader(HH_COOKIE);
        SetServer(NetAddress(url.host(), url.port(), false));
        request_.path = url.FullPath();
    }
    if (response_.scode == 303) {
        request_.verb = HV_GET;
        request_.ClearHeader(HH_CONTENT_TYPE);
        request_.ClearHeader(HH_CONTENT_LENGTH);
        request_.document.reset();
    } else if (request_.document && !request_.document->Rewind()) {
        return HE_STREAM;
    }
    return HE_NONE;
}

void HttpClient::OnClosed(HttpError error) { Closed(this, error); }

}  // namespace netbase
