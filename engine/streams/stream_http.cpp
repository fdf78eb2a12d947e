/*
 * Streams a network address over HTTP/1.0, including servers that answer with an "ICY" status
 * line. open() parses the address, picks a proxy, fetches cookies if needed and follows redirects
 * by repeating request() and read_answer(). Body bytes then climb through layers: receive_raw()
 * takes them from prefetched_ or the socket, receive() removes chunk framing, and read_plain() or
 * read_icy() delivers sound to fill_buffer(). seek_long() sends a new request or reads ahead on
 * the open connection. interrupt() may come from another thread, so socket_ is replaced under
 * socket_lock_.
 */
#include "engine/streams/stream_http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "base/http_parser.h"
#include "base/request_target.h"
#include "base/url_reference.h"
#include "engine/http_service.h"
#include "engine/registry.h"
#include "platform/net/net_socket.h"
#include "platform/tick.h"

namespace engine {

namespace {

const char* const http_protocols[] = {"http", nullptr};
// Together 31 * 0.5 = 15.5 seconds for a connect, unless the give-up callback ends it sooner.
constexpr int connect_steps = 31;  // of 0.5 s
constexpr int default_proxy_port = 8080;

// The body's length from a Content-Length value: 0 (unknown) for anything but
// plain digits that fit in 64 bits, so that a wild value never turns into a
// negative or wrapped length.
int64_t content_length(const std::string& value) {
    const char* first = value.c_str();
    const char* last = first + value.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    int64_t length = 0;
    const auto [end, error] = std::from_chars(first, last, length);
    // from_chars() itself accepts a minus sign, hence the separate test. "12abc" stops before last
    // and an overflow sets error, so both give 0.
    if (error != std::errc() || end != last || first == last || *first == '-' || *first == '+') return 0;
    return length;
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Guards service_settings. Both accessors copy the whole struct, so a caller works on one
// consistent set even when the settings change meanwhile.
std::mutex service_lock;
http_service service_settings;

// How long an open waits for the cookies: the service being down must not
// hold up every radio station of the same domain for a full connect time-out.
constexpr uint32_t bootstrap_ms = 5000;

}  // namespace

void set_http_service(const http_service& service) {
    std::lock_guard<std::mutex> hold(service_lock);
    service_settings = service;
}

http_service get_http_service() {
    std::lock_guard<std::mutex> hold(service_lock);
    return service_settings;
}

ORVO_REGISTER_COMPONENT(stream, stream_http);

std::string escape_http_url(const std::string& text) {
    // As the base library's client sends it: a UTF-8 path goes out
    // percent-encoded, an address that is already so goes out as given.
    return netbase::EncodeRequestTarget(text);
}

bool parse_http_url(const std::string& text, http_url* out) {
    http_url u;
    u.full = escape_http_url(text);
    size_t rest;
    // "sip:" is the one scheme accepted without "://"; a bare "host:8000" is refused.
    const size_t sep = u.full.find("://");
    if (sep != std::string::npos && sep > 0) {
        u.scheme = u.full.substr(0, sep);
        rest = sep + 3;
    } else if (starts_with_nocase(u.full, "sip:")) {
        u.scheme = "sip";
        rest = 4;
    } else {
        return false;
    }
    // With no slash the authority runs to the end of the text; min() turns npos into that size.
    const size_t slash = std::min(u.full.find('/', rest), u.full.size());
    std::string authority = u.full.substr(rest, slash - rest);
    // The last "@" divides login from host, so an "@" inside the password stays part of it.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string login = authority.substr(0, at);
        const size_t colon = login.find(':');
        u.user = login.substr(0, colon);
        if (colon != std::string::npos) u.password = login.substr(colon + 1);
        u.has_user = true;
        authority = authority.substr(at + 1);
    }
    size_t port_at = std::string::npos;
    // A bracketed IPv6 host has colons of its own, so its port is looked for after the "]". The
    // brackets are dropped from host: "[::1]:8000" gives "::1" and 8000.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port_at = close + 2;
    } else {
        const size_t colon = authority.find(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) port_at = colon + 1;
    }
    if (port_at != std::string::npos) {
        const std::string digits = authority.substr(port_at);
        // At most five digits, so atoi() cannot overflow. A colon with nothing behind it is
        // refused.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        u.port = std::atoi(digits.c_str());
    }
    if (u.host.empty()) return false;
    // A lone "/" after the host is not copied; path then keeps http_url's initial value.
    if (slash + 1 < u.full.size()) u.path = u.full.substr(slash);
    *out = u;
    return true;
}

// Each 3 bytes become four 6-bit table indexes: "abc" gives "YWJj". A rest of two bytes is padded
// with one "=" ("ab" gives "YWI="), a rest of one with two ("a" gives "YQ==").
std::string base64_encode(const std::string& text) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // The casts to uint8_t matter: a char above 127 may be negative, and its sign bits would
        // push the index outside the table.
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8 |
                           static_cast<uint8_t>(text[i + 2]);
        out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], table[v & 63]};
    }
    if (i + 1 == text.size()) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16;
        out += {table[v >> 18], table[v >> 12 & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8;
        out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], '='};
    }
    return out;
}

// The first line with this name wins, case ignored, and "" means absent. Repeated headers such as
// Set-Cookie must be read from the headers list directly.
std::string stream_http::answer::header(const char* name) const {
    const size_t len = std::strlen(name);
    for (const auto& line : headers) {
        const size_t colon = line.find(':');
        // The colon must stand right behind the name, so a longer header that merely begins with
        // it does not match.
        if (colon != len || strncasecmp(line.c_str(), name, len) != 0) continue;
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        return line.substr(v);
    }
    return {};
}

stream_http::stream_http() : stream(http_protocols) { type_ = type_network; }

// After clone() this stream no longer owns the socket, so destroying it leaves the clone's
// connection open.
stream_http::~stream_http() { drop_connection(); }

// The prefetched bytes go with the socket: they belong to the old answer's body and would
// otherwise be played ahead of the next one's.
void stream_http::drop_connection() {
    set_connection(-1);
    prefetched_.clear();
    prefetched_at_ = 0;
}

// Opens a fresh connection and sends the request; the answer is left for read_answer(). On failure
// no connection remains.
bool stream_http::request(int64_t from, const cancel_token& token) {
    drop_connection();
    const auto give_up = [&] { return interrupted_.load() || token.pending(); };
    const std::string& host = via_proxy_ ? proxy_host_ : url_.host;
    const int port = via_proxy_ ? proxy_port_ : (url_.port ? url_.port : 80);
    set_connection(platform::TcpConnect(host, port, connect_steps, give_up));
    if (socket_ < 0) return false;
    // A proxy needs the whole address to know where to go; the server itself is asked for the path
    // alone.
    std::string text = "GET " + (via_proxy_ ? url_.full : url_.path) + " HTTP/1.0\r\n";
    text += "Host: " + url_.host;
    // The port is named only when it differs from HTTP's default of 80.
    if (url_.port && url_.port != 80) text += ":" + std::to_string(url_.port);
    text += "\r\nUser-Agent: orvo\r\nIcy-MetaData: 1\r\n";
    const http_service service = get_http_service();
    if (!service.home.empty()) text += "Referer: " + service.home + "\r\n";
    // From position 0 no range is asked for, so a plain 200 answer is the normal one there.
    if (from > 0) text += "Range: bytes=" + std::to_string(from) + "-\r\n";
    text += "Connection: close\r\n";
    if (url_.has_user) text += "Authorization: Basic " + base64_encode(url_.user + ":" + url_.password) + "\r\n";
    // The service's session cookies are for the service's own hosts only.
    if (host_in_domain(url_.host, service.cookie_domain)) {
        const std::string cookies = jar_->cookie_line(service.cookie_domain);
        if (!cookies.empty()) text += cookies + "\r\n";
    }
    text += "\r\n";
    if (!platform::SendAll(socket_, text.data(), text.size())) {
        drop_connection();
        return false;
    }
    return true;
}

// Receives until the blank line that ends the header, then splits the lines. Body bytes that came
// along are kept in prefetched_ for receive_raw(). *out and prefetched_ change only on success.
bool stream_http::read_answer(answer* out, const cancel_token& token) {
    const auto give_up = [&] { return interrupted_.load() || token.pending(); };
    std::string text;
    size_t end = std::string::npos;
    size_t blank = 0;
    while (end == std::string::npos) {
        // A server that never ends its header is not worth waiting for.
        if (text.size() > max_header) return false;
        char chunk[2048];
        const int got = platform::ReceiveSome(socket_, chunk, sizeof(chunk), receive_timeout_ms, give_up);
        if (got <= 0) return false;
        text.append(chunk, static_cast<size_t>(got));
        // The whole text is searched again after each receive, so a blank line split between two
        // receives is still found. Bare line feeds are accepted too, and the earlier of the two
        // endings counts, since the body may contain the other.
        const size_t crlf = text.find("\r\n\r\n");
        const size_t lf = text.find("\n\n");
        if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
            end = crlf;
            blank = 4;
        } else if (lf != std::string::npos) {
            end = lf;
            blank = 2;
        }
    }
    answer a;
    size_t line_start = 0;
    bool first = true;
    while (line_start < end) {
        size_t line_end = text.find('\n', line_start);
        // The last line's own line break belongs to the blank-line mark at end, so that line is
        // cut there.
        if (line_end == std::string::npos || line_end > end) line_end = end;
        std::string line = text.substr(line_start, line_end - line_start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line_start = line_end + 1;
        if (first) {
            first = false;
            // "ICY 200 OK" gives protocol "ICY", status 200 and reason "OK". A first line without
            // a space and a digit after it is refused.
            const size_t space = line.find(' ');
            if (space == std::string::npos) return false;
            a.protocol = line.substr(0, space);
            const char* number = line.c_str() + space + 1;
            if (!std::isdigit(static_cast<unsigned char>(*number))) return false;
            char* after = nullptr;
            a.status = static_cast<int>(std::strtol(number, &after, 10));
            while (*after == ' ') ++after;
            a.reason = after;
        } else if (!line.empty()) {
            a.headers.push_back(line);
        }
    }
    // The header ended before any status line was found.
    if (first) return false;
    prefetched_ = text.substr(end + blank);
    prefetched_at_ = 0;
    *out = std::move(a);
    return true;
}

// Returns 1 on success and -1 on failure, with the connection dropped. The old stream is closed
// first and the interrupt flag cleared, or an earlier interrupt() would end this open at once.
int stream_http::open(const char* url, int* type_out, int flags, const cancel_token& token) {
    if (!url || !*url) return -1;
    close();
    interrupted_ = false;
    stream::open(url, type_out, flags, token);
    auto fail = [&] {
        drop_connection();
        stream::close();
        return -1;
    };
    if (!parse_http_url(url, &url_)) return fail();
    apply_proxy();
    // Before the first request, so that request can already carry the cookies.
    fetch_cookies(token);
    answer a;
    for (int hops = 0;; ++hops) {
        if (token.pending() || !request(0, token) || !read_answer(&a, token)) return fail();
        // Such an answer is used as it stands: close() has left the length at 0 (unknown) and
        // chunked coding off.
        if (strcasecmp(a.protocol.c_str(), "ICY") == 0) {
            if (a.status != 200) return fail();
            break;
        }
        if (a.status == 200) {
            take_coding(a);
            // Beside chunked coding a Content-Length means nothing.
            end_pos_ = chunked_ ? 0 : content_length(a.header("Content-Length"));
            break;
        }
        const std::string location = a.header("Location");
        // hops counts the redirects already followed, so at most max_redirects are taken. The next
        // request() drops this connection, so the redirect's own body is never read.
        if ((a.status != 301 && a.status != 302) || location.empty() || hops >= max_redirects) return fail();
        http_url next;
        if (location.rfind("//", 0) == 0) {
            // Another server by the same scheme.
            if (!parse_http_url(url_.scheme + ":" + location, &next)) return fail();
        } else if (!netbase::UrlReferenceHasScheme(location)) {
            // A path on the same server, resolved against the one asked for.
            next = url_;
            // next starts as a copy of url_, so the login, host and port carry over to the new
            // path. full is rebuilt with it because a proxied request sends full and not path.
            next.path = escape_http_url(netbase::ResolveReferencePath(url_.path, location));
            next.full = url_.scheme + "://" + url_.host + (url_.port ? ":" + std::to_string(url_.port) : "") + next.path;
        } else if (!parse_http_url(location, &next)) {
            return fail();
        }
        url_ = next;
    }
    type_ = type_live;
    if (type_out) *type_out = type_live;
    const std::string interval = a.header("Icy-MetaInt");
    // A missing header gives "", which atoi() turns into 0; with 0 or less the body is read as
    // plain sound without metadata blocks.
    icy_interval_ = std::max(0, std::atoi(interval.c_str()));
    icy_since_ = 0;
    start_pos_ = pos_ = 0;
    eof_ = false;
    if (enable_cache(token) != 1) return fail();
    return 1;
}

void stream_http::apply_proxy() {
    via_proxy_ = false;
    const char* proxy = std::getenv("http_proxy");
    http_url proxy_url;
    if (strcasecmp(url_.scheme.c_str(), "http") == 0 && proxy && *proxy && parse_http_url(proxy, &proxy_url)) {
        via_proxy_ = true;
        proxy_host_ = proxy_url.host;
        proxy_port_ = proxy_url.port ? proxy_url.port : default_proxy_port;
    }
}

// Asks the root page of the script's host for cookies, when the address lies in the service's
// domain and the jar is still empty. A failure is not reported: open() goes on without cookies.
void stream_http::fetch_cookies(const cancel_token& token) {
    const http_service service = get_http_service();
    if (service.script.empty() || !host_in_domain(url_.host, service.cookie_domain) || !jar_->empty()) return;
    // A separate stream on the stack, whose destructor closes its connection. request() and
    // read_answer() are called directly, because open() would come back to this method.
    stream_http bootstrap;
    if (!parse_http_url(service.script, &bootstrap.url_)) return;
    bootstrap.url_.path = "/";
    bootstrap.url_.full = bootstrap.url_.scheme + "://" + bootstrap.url_.host +
                          (bootstrap.url_.port ? ":" + std::to_string(bootstrap.url_.port) : "") + "/";
    bootstrap.apply_proxy();
    const uint32_t started = platform::GetTickCount();
    // started is taken once, so the connect and the whole answer share the 5000 ms. The caller's
    // own cancel still counts.
    const cancel_token limited([&token, started] {
        return token.pending() || platform::GetTickCount() - started >= bootstrap_ms;
    });
    answer a;
    if (!bootstrap.request(0, limited) || !bootstrap.read_answer(&a, limited)) return;
    for (const std::string& line : a.headers) {
        if (!starts_with_nocase(line, "Set-Cookie:")) continue;
        const size_t value = line.find_first_not_of(' ', std::strlen("Set-Cookie:"));
        if (value != std::string::npos) jar_->add_set_cookie(line.substr(value));
    }
}

// A length of 0 stands for unknown here, and read_plain() and discard_to() test for it. Forgetting
// ranges_refused_ matters because the next address may be on a server that honours ranges.
int stream_http::close() {
    stream::close();
    drop_connection();
    icy_interval_ = icy_since_ = 0;
    ranges_refused_ = false;
    chunked_ = false;
    end_pos_ = pos_ = 0;
    type_ = type_network;
    return 1;
}

// Closing and replacing happen under one lock, so interrupt() never sees a number that is already
// closed.
void stream_http::set_connection(int fd) {
    std::lock_guard<std::mutex> hold(socket_lock_);
    platform::CloseSocket(socket_);
    socket_ = fd;
}

void stream_http::interrupt() {
    // The flag stops a connect or receive under way, and any later one; the
    // lock keeps the number read here from being one the reader has just
    // closed and the process has given to another connection.
    interrupted_ = true;
    std::lock_guard<std::mutex> hold(socket_lock_);
    platform::ShutdownSocket(socket_);
}

// Each new answer starts at a chunk-size line, so leftover counts from the previous body must go
// before anything is read.
void stream_http::take_coding(const answer& a) {
    chunked_ = strcasecmp(a.header("Transfer-Encoding").c_str(), "chunked") == 0;
    chunk_left_ = 0;
    in_chunks_ = chunks_ended_ = false;
}

// Gives at most the rest of the current chunk, so size lines never end up among the data. A return
// of 0 covers the last chunk as well as broken framing.
int stream_http::receive(uint8_t* buf, int n) {
    if (!chunked_) return receive_raw(buf, n);
    if (chunk_left_ == 0 && !next_chunk()) return 0;
    const int got = receive_raw(buf, static_cast<int>(std::min<int64_t>(n, chunk_left_)));
    if (got > 0) chunk_left_ -= got;
    return got;
}

bool stream_http::next_chunk() {
    if (chunks_ended_) return false;
    std::string line;
    // A line break follows each chunk's data and must be taken before the next size line;
    // in_chunks_ is false before the first chunk, where there is none. In "5, hello, 3, abc" it is
    // the break after "hello".
    if (in_chunks_ && (!read_chunk_line(&line) || !line.empty())) return false;
    in_chunks_ = true;
    uint32_t size = 0;
    // Extensions after ";" are skipped with the size's own parser.
    if (!read_chunk_line(&line) || !netbase::ParseChunkSize(line.data(), line.size(), &size) || size == 0) {
        // Remembered so that later calls return at once and do not wait on the socket for more.
        chunks_ended_ = true;
        return false;
    }
    chunk_left_ = size;
    return true;
}

bool stream_http::read_chunk_line(std::string* line) {
    // A size line with its extensions is short; one without end is a fault.
    constexpr size_t longest = 4096;
    line->clear();
    for (;;) {
        uint8_t c = 0;
        // One byte at a time: anything read past the line break would be chunk data, with no place
        // to put it back.
        if (receive_raw(&c, 1) != 1) return false;
        if (c == '\n') break;
        if (line->size() >= longest) return false;
        line->push_back(static_cast<char>(c));
    }
    while (!line->empty() && (line->back() == '\r' || line->back() == ' ' || line->back() == '\t')) line->pop_back();
    return true;
}

// Hands out the bytes that arrived with the header before touching the socket. A call never mixes
// the two, so it may return fewer than n although more is on the way.
int stream_http::receive_raw(uint8_t* buf, int n) {
    if (prefetched_at_ < prefetched_.size()) {
        const int take = static_cast<int>(std::min<size_t>(n, prefetched_.size() - prefetched_at_));
        std::memcpy(buf, prefetched_.data() + prefetched_at_, static_cast<size_t>(take));
        prefetched_at_ += static_cast<size_t>(take);
        return take;
    }
    const auto give_up = [this] { return interrupted_.load(); };
    return platform::ReceiveSome(socket_, buf, static_cast<size_t>(n), receive_timeout_ms, give_up);
}

// Keeps reading across chunk borders and short receives. A result below n means the body ended or
// the connection failed.
int stream_http::receive_exact(uint8_t* buf, int n) {
    int total = 0;
    while (total < n) {
        const int got = receive(buf + total, n - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

int stream_http::read_plain(uint8_t* buf, int n) {
    // A body of known length ends with its last byte: a server that keeps
    // the connection open sends nothing more, and waiting for it would stall.
    if (end_pos_ > 0) {
        const int64_t left = end_pos_ - pos_;
        if (left <= 0) return 0;
        n = static_cast<int>(std::min<int64_t>(n, left));
    }
    return std::max(receive(buf, n), 0);
}

// Delivers sound only: after every icy_interval_ bytes the server inserts a length byte and 16
// times that many bytes of metadata, which are read and thrown away. With an interval of 16000 and
// reads of 4096, the fourth read takes 3712 bytes, skips the metadata and takes 384 more.
int stream_http::read_icy(uint8_t* buf, int n) {
    int total = 0;
    while (total < n) {
        if (icy_since_ == icy_interval_) {
            uint8_t length = 0;
            if (receive_exact(&length, 1) != 1) break;
            // A length byte of 3 means 48 bytes; 0 is common and means no metadata this time.
            std::vector<uint8_t> metadata(static_cast<size_t>(length) * 16);
            if (receive_exact(metadata.data(), static_cast<int>(metadata.size())) != static_cast<int>(metadata.size()))
                break;
            icy_since_ = 0;
        }
        // Never reads across the next metadata block. icy_since_ outlives the call, as a block can
        // fall anywhere in the caller's buffer.
        const int want = std::min(n - total, icy_interval_ - icy_since_);
        const int got = receive_exact(buf + total, want);
        total += got;
        icy_since_ += got;
        if (got < want) break;
    }
    return total;
}

int stream_http::fill_buffer(uint8_t* buf, int size) {
    if (size <= 0) return 0;
    const int got = icy_interval_ > 0 ? read_icy(buf, size) : read_plain(buf, size);
    // With a cache, pos_ and the buffer marks are left alone here.
    if (!has_cache()) {
        pos_ += got;
        buf_pos_ = 0;
        buf_len_ = got;
    }
    if (got <= 0) eof_ = true;
    return got;
}

// Moves forward by reading and dropping sound. With a known length it may go as far as the end;
// otherwise max_discard limits the distance, since a live stream delivers only as fast as it
// plays. pos_ moves with each read, so after a failure it shows how far it got.
bool stream_http::discard_to(int64_t pos) {
    if (pos < pos_ || (end_pos_ > 0 && pos > end_pos_)) return false;
    if (end_pos_ <= 0 && pos - pos_ > max_discard) return false;
    uint8_t scratch[16384];
    while (pos_ < pos) {
        const int want = static_cast<int>(std::min<int64_t>(sizeof scratch, pos - pos_));
        const int got = icy_interval_ > 0 ? read_icy(scratch, want) : read_plain(scratch, want);
        if (got <= 0) return false;
        pos_ += got;
    }
    return true;
}

// Asks url_, which after open() is the address the redirects led to; redirects are not followed
// here. A failed seek drops the connection. No cancel token is passed, so interrupt() is what
// stops it early.
int stream_http::seek_long(int64_t pos) {
    // Forward on a server known to ignore ranges: the open connection
    // already carries the bytes, so it is read on rather than restarted.
    if (ranges_refused_ && socket_ >= 0 && pos >= pos_) {
        if (discard_to(pos)) {
            eof_ = false;
            return 1;
        }
        drop_connection();
        return 0;
    }
    answer a;
    if (!request(pos, {}) || !read_answer(&a, {})) {
        drop_connection();
        return 0;
    }
    icy_since_ = 0;
    // The new body's start, from which discard_to() counts if the range was ignored. The metadata
    // count and chunk state must be reset before it as well, because it reads through both.
    pos_ = 0;
    take_coding(a);
    if (a.status == 200 && pos > 0) {
        // The range was ignored and the body comes from its start: read up
        // to the asked position, as far as the known length allows.
        ranges_refused_ = true;
        if (!discard_to(pos)) {
            drop_connection();
            return 0;
        }
    } else if (a.status != 206 && a.status != 200) {
        drop_connection();
        return 0;
    }
    // Reached with 206, with 200 for position 0, or after discarding up to pos.
    pos_ = pos;
    eof_ = false;
    return 1;
}

int stream_http::cache_fill_percent() { return has_cache() ? stream::cache_fill_percent() : 0; }

std::unique_ptr<stream> stream_http::clone() {
    // The clone takes the connection over: from now on only it reads the socket.
    auto copy = std::make_unique<stream_http>();
    copy->type_ = type_;
    copy->jar_ = jar_;
    copy->url_ = url_;
    copy->proxy_host_ = proxy_host_;
    copy->proxy_port_ = proxy_port_;
    copy->via_proxy_ = via_proxy_;
    copy->prefetched_ = std::move(prefetched_);
    copy->prefetched_at_ = prefetched_at_;
    copy->icy_interval_ = icy_interval_;
    copy->icy_since_ = icy_since_;
    copy->ranges_refused_ = ranges_refused_;
    copy->chunked_ = chunked_;
    copy->chunk_left_ = chunk_left_;
    copy->in_chunks_ = in_chunks_;
    copy->chunks_ended_ = chunks_ended_;
    {
        // Only this stream's lock is needed: the copy is not yet known to another thread. Setting
        // socket_ to -1 leaves one owner, so the connection is closed once.
        std::lock_guard<std::mutex> hold(socket_lock_);
        copy->socket_ = socket_;
        socket_ = -1;
    }
    copy->pos_ = pos_;
    copy->end_pos_ = end_pos_;
    copy->eof_ = false;
    // A moved-from string has no guaranteed content, so it is emptied to keep this stream from
    // handing out bytes the clone now owns.
    prefetched_.clear();
    prefetched_at_ = 0;
    return copy;
}

// Changes nothing: the position and the connection stay as they are.
int stream_http::reset(void* arg) {
    (void)arg;
    return 0;
}

}  // namespace engine
