/*
 * Puts a proxy handshake in front of an ordinary async connection, in one variant by HTTP CONNECT
 * and in the other by SOCKS5. Each class connects its inner socket to the proxy, holds back input
 * while the handshake runs, and sends its first message from OnConnectEvent. Replies then arrive
 * in ConsumeHeld, which advances state_ as far as the buffered bytes allow and keeps an incomplete
 * rest for the next call. The owner gets ConnectEvent once the tunnel stands, or CloseEvent when a
 * step of the handshake fails. Failures found while parsing are only recorded in failed_ and
 * failure_code_, and are acted on after the parsing loop.
 */
#include "base/proxy_sockets.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/wire_buffer.h"

namespace netbase {

namespace {

// Guards g_notice_hook, which is read and replaced only under this lock.
std::mutex g_notice_mutex;
ProxyNoticeHook g_notice_hook;
// The incompatibility notice is shown once per process.
std::atomic<bool> g_notice_shown{false};

// The hook is copied under the lock but called outside it, so a hook that itself calls
// SetProxyNoticeHook does not deadlock on the non-recursive mutex.
void ShowNotice(const std::string& caption, const std::string& text) {
    ProxyNoticeHook hook;
    {
        std::lock_guard<std::mutex> lock(g_notice_mutex);
        hook = g_notice_hook;
    }
    if (hook) {
        hook(caption, text);
    } else {
        std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
    }
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// A header value as a decimal count; anything else counts as 0.
size_t ParseDecimal(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    size_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const size_t digit = static_cast<size_t>(text[pos] - '0');
        // Tested before multiplying, so a huge count sticks at SIZE_MAX and never wraps to a small
        // one that would end the body skip too early. With a limit of 255, value 25 and digit 6
        // give (255 - 6) / 10 = 24, and 25 > 24 stops the 256 that would not fit.
        if (value > (SIZE_MAX - digit) / 10) return SIZE_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// sizeof counts the terminating zero, hence the - 1: "Content-Length:" has 15 characters and
// sizeof gives 16. Both must match the prefixes tested in ProcessLine, which cuts the line at
// these offsets.
constexpr size_t kAuthenticateLength = sizeof("Proxy-Authenticate:") - 1;
constexpr size_t kContentLengthLength = sizeof("Content-Length:") - 1;

}  // namespace

// Hands back the earlier hook, so a caller can put it back later.
ProxyNoticeHook SetProxyNoticeHook(ProxyNoticeHook hook) {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    ProxyNoticeHook previous = std::move(g_notice_hook);
    g_notice_hook = std::move(hook);
    return previous;
}

// ---- HTTPS proxy -------------------------------------------------------------

AsyncHttpsProxySocket::AsyncHttpsProxySocket(AsyncSocket* inner, const std::string& user_agent,
                                             const NetAddress& proxy, const std::string& username,
                                             const CryptStringHolder& password)
    : BufferedReadAdapter(inner), proxy_(proxy), agent_(user_agent), user_(username), pass_(password) {}

AsyncHttpsProxySocket::~AsyncHttpsProxySocket() = default;

int AsyncHttpsProxySocket::Connect(const NetAddress& destination) {
    destination_ = destination;
    // Port 80 needs no tunnel: the client speaks to the proxy itself.
    if (destination_.port() != 80) HoldInput(true);
    return BufferedReadAdapter::Connect(proxy_);
}

// Also forgets the authentication exchange, so a later Connect starts without a stale answer or
// context. Reconnect must keep both and therefore closes only the inner socket.
int AsyncHttpsProxySocket::Close() {
    auth_line_.clear();
    state_ = PS_IDLE;
    context_.reset();
    return BufferedReadAdapter::Close();
}

// Being connected to the proxy is not yet being connected to the destination, so the owner is told
// at once only for port 80; otherwise ConsumeHeld tells it after the proxy agrees.
void AsyncHttpsProxySocket::OnConnectEvent(AsyncSocket*) {
    if (destination_.port() == 80) {
        state_ = PS_TUNNEL;
        ConnectEvent(this);
        return;
    }
    SendRequest();
}

// Sends the CONNECT request and resets what is tracked per answer. It serves the first attempt,
// where auth_line_ is empty, as well as the repeat after a challenge.
void AsyncHttpsProxySocket::SendRequest() {
    const std::string host = destination_.HostText();
    std::string request = "CONNECT " + host + ":" + destination_.PortText() + " HTTP/1.0\r\n";
    request += "User-Agent: " + agent_ + "\r\n";
    request += "Host: " + host + "\r\n";
    request += "Content-Length: 0\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    request += auth_line_;
    request += "\r\n";
    inner()->Send(request.data(), request.size());
    state_ = PS_LEADER;
    // The connection is taken to close after the answer unless a keep-alive header says otherwise.
    expect_close_ = true;
    content_length_ = 0;
    // An answer goes out with one request only; a further challenge has to produce a new one
    // through context_.
    auth_line_.clear();
}

// Keeps the first failure and ignores later ones. It only records the code, because closing and
// notifying the owner in the middle of the loop would pull the state from under ConsumeHeld.
void AsyncHttpsProxySocket::SetFailure(int code) {
    if (failed_) return;
    failed_ = true;
    failure_code_ = code;
}

void AsyncHttpsProxySocket::ConsumeHeld(char* buffer, size_t* length) {
    size_t pos = 0;
    // One call may pass through several states, as a single read can hold the status line, headers
    // and body. The comparison with PS_SKIP_BODY relies on the enum order: states read line by
    // line must not lie above it, and PS_TUNNEL must, or tunnel data would be parsed as headers.
    while (!failed_ && pos < *length) {
        if (state_ == PS_SKIP_BODY) {
            // The body may come in pieces: with 100 bytes announced and 60 buffered, 60 are
            // dropped now and 40 remain for the next call.
            const size_t take = std::min(content_length_, *length - pos);
            pos += take;
            content_length_ -= take;
            if (content_length_ == 0) EndOfAnswer();
        } else if (state_ <= PS_SKIP_BODY) {
            const void* end = std::memchr(buffer + pos, '\n', *length - pos);
            if (!end) break;
            // For "HTTP/1.0 200 OK\r\n" the newline is at offset 16, so next is 17; the line is
            // first 16 characters long, and 15 once the carriage return is removed.
            const size_t next = static_cast<size_t>(static_cast<const char*>(end) - buffer) + 1;
            std::string line(buffer + pos, next - 1 - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pos = next;
            ProcessLine(line);
        } else {
            break;
        }
        // What the old connection still held is of no use to the new one.
        if (state_ == PS_IDLE) pos = *length;
    }
    if (failed_) {
        failed_ = false;
        *length = 0;
        Fail(failure_code_);
        return;
    }
    // The unread rest moves to the front; memmove is needed because the two ranges can overlap.
    std::memmove(buffer, buffer + pos, *length - pos);
    *length -= pos;
    if (state_ == PS_TUNNEL) {
        HoldInput(false);
        // Bytes after the blank line already belong to the tunnel. They are noted before
        // ConnectEvent, whose handler may change things, and announced after it, so the owner
        // learns of the connection before its data.
        const bool more = *length > 0;
        ConnectEvent(this);
        if (more) ReadEvent(this);
        return;
    }
    // A line longer than the whole buffer would be cut and misread.
    if (*length == kBufferSize) {
        *length = 0;
        Fail(0);
    }
}

void AsyncHttpsProxySocket::ProcessLine(const std::string& line) {
    if (state_ == PS_LEADER) {
        unsigned long code = 0;
        // The starred fields are matched but not counted, so success is 1, not 3: "HTTP/1.0 407
        // Denied" sets code to 407.
        if (std::sscanf(line.c_str(), "HTTP/%*u.%*u %lu", &code) != 1) {
            SetFailure(0);
        } else if (code == 200) {
            // The tunnel does not open yet: the remaining headers must be consumed up to the blank
            // line, or the owner would receive them as data.
            state_ = PS_TUNNEL_HEADERS;
        } else if (code == 407) {
            state_ = PS_AUTHENTICATE;
        } else {
            state_ = PS_ERROR_HEADERS;
            error_ = 0;
        }
        return;
    }
    if (line.empty()) {
        EndOfHeaders();
    } else if (state_ == PS_AUTHENTICATE && StartsWithNoCase(line, "Proxy-Authenticate:")) {
        ProcessChallenge(line.substr(kAuthenticateLength));
    } else if (StartsWithNoCase(line, "Content-Length:")) {
        // Decimal always: a leading 0 is not octal, nor 0x hexadecimal.
        content_length_ = ParseDecimal(line.substr(kContentLengthLength));
    } else if (StartsWithNoCase(line, "Proxy-Connection: Keep-Alive")) {
        expect_close_ = false;
    }
}

// Called for each challenge header until one settles the matter. An unsupported scheme leaves the
// state at PS_AUTHENTICATE so that the next header gets its turn; the other outcomes leave that
// state, and later challenges are then passed over.
void AsyncHttpsProxySocket::ProcessChallenge(const std::string& challenge) {
    std::string response, method;
    switch (AnswerAuthChallenge(challenge.data(), challenge.size(), proxy_, "CONNECT", "/", user_, pass_, &context_,
                                &response, &method)) {
    case HAR_RESPONSE:
        auth_line_ = "Proxy-Authorization: " + response + "\r\n";
        state_ = PS_SKIP_HEADERS;
        unknown_schemes_.clear();
        break;
    case HAR_IGNORE:
        if (!unknown_schemes_.empty()) unknown_schemes_ += ", ";
        unknown_schemes_ += method;
        break;
    case HAR_CREDENTIALS:
        state_ = PS_ERROR_HEADERS;
        // Kept in error_ until the blank line, where EndOfHeaders makes it the failure code.
        error_ = WSAEACCES;
        unknown_schemes_.clear();
        break;
    case HAR_ERROR:
        state_ = PS_ERROR_HEADERS;
        error_ = 0;
        unknown_schemes_.clear();
        break;
    }
}

void AsyncHttpsProxySocket::EndOfHeaders() {
    switch (state_) {
    case PS_TUNNEL_HEADERS:
        state_ = PS_TUNNEL;
        break;
    case PS_ERROR_HEADERS:
        SetFailure(error_);
        break;
    case PS_SKIP_HEADERS:
        // A long body is not worth reading (one of 10^12 bytes would take
        // the whole time-out): the answer goes out on a new connection.
        if (content_length_ > kMaxChallengeBody) {
            // Forces EndOfAnswer to take the Reconnect path even if the proxy offered keep-alive,
            // since the unread body would otherwise be parsed as the next answer.
            expect_close_ = true;
            EndOfAnswer();
        } else if (content_length_ > 0) {
            state_ = PS_SKIP_BODY;
        } else {
            EndOfAnswer();
        }
        break;
    // Reached when a 407 ended with no challenge answered or rejected; the notice needs at least
    // one scheme name to show.
    default:
        if (!unknown_schemes_.empty()) ShowIncompatibleNotice();
        SetFailure(0);
        break;
    }
}

void AsyncHttpsProxySocket::EndOfAnswer() {
    if (!expect_close_) {
        SendRequest();  // on the same connection, now with the answer
        return;
    }
    Reconnect();
}

// Closes only the inner socket, so auth_line_ and context_ survive and the next OnConnectEvent
// sends the answer. Leaving the state at PS_IDLE makes ConsumeHeld drop the old connection's
// remaining bytes.
void AsyncHttpsProxySocket::Reconnect() {
    state_ = PS_WAIT_CLOSE;
    inner()->Close();
    // The close is ours: carry on as when it is reported.
    state_ = PS_IDLE;
    // A non-blocking connect normally reports that it is still in progress, which is no failure.
    if (inner()->Connect(proxy_) != 0 && !IsBlockingError(inner()->GetError())) SetFailure(inner()->GetError());
}

void AsyncHttpsProxySocket::ShowIncompatibleNotice() {
    // exchange returns the old value, so of several threads arriving together just one goes on.
    if (g_notice_shown.exchange(true)) return;
    ShowNotice("Oops!",
               "The proxy server asks for a kind of authentication this program does not support. "
               "It offered: " + unknown_schemes_);
}

// Connect has long returned by now, so the failure reaches the owner through CloseEvent, with the
// error set beforehand for its handler.
void AsyncHttpsProxySocket::Fail(int code) {
    HoldInput(false);
    inner()->Close();
    SetError(code);
    CloseEvent(this, code);
}

// ---- SOCKS5 -------------------------------------------------------------------

AsyncSocksProxySocket::AsyncSocksProxySocket(AsyncSocket* inner, const NetAddress& proxy, const std::string& username,
                                             const CryptStringHolder& password)
    : BufferedReadAdapter(inner), proxy_(proxy), user_(username), pass_(password) {}

int AsyncSocksProxySocket::Connect(const NetAddress& destination) {
    // A longer field would wrap its one-byte length and garble the message.
    if (user_.size() > kMaxFieldLength || pass_.GetLength() > kMaxFieldLength ||
        (destination.NeedsLookup() && destination.hostname().size() > kMaxFieldLength)) {
        SetError(0);
        return -1;
    }
    destination_ = destination;
    HoldInput(true);
    return BufferedReadAdapter::Connect(proxy_);
}

void AsyncSocksProxySocket::OnConnectEvent(AsyncSocket*) { SendHello(); }

// Offers the methods the client can use: 5, 1, 0 without a user name, or 5, 2, 0, 2 with one,
// where 0 is no authentication and 2 is user name and password.
void AsyncSocksProxySocket::SendHello() {
    WireBuffer message;
    message.PutU8(5);
    if (user_.empty()) {
        message.PutU8(1);
        message.PutU8(0);
    } else {
        message.PutU8(2);
        message.PutU8(0);
        message.PutU8(2);
    }
    inner()->Send(message.Data(), message.Length());
    state_ = SS_HELLO;
}

void AsyncSocksProxySocket::SendAuth() {
    WireBuffer message;
    message.PutU8(1);
    message.PutU8(static_cast<uint8_t>(user_.size()));
    message.PutText(user_);
    const size_t length = pass_.GetLength();
    std::vector<char> secret(length + 1, '\0');
    pass_.CopyTo(secret.data(), true);
    message.PutU8(static_cast<uint8_t>(length));
    message.PutBytes(secret.data(), length);
    // The plain password is wiped here as soon as it is in the message, and the message itself
    // after Send.
    WipeSecret(secret.data(), secret.size());
    inner()->Send(message.Data(), message.Length());
    WipeSecret(const_cast<char*>(message.Data()), message.Length());
    state_ = SS_AUTH;
}

void AsyncSocksProxySocket::SendConnect() {
    WireBuffer message;
    message.PutU8(5);
    message.PutU8(1);
    message.PutU8(0);
    // An unresolved name is passed on for the proxy to look up. An 11-character name gives 5, 1,
    // 0, 3, 11, the name and two port bytes, 18 in all.
    if (destination_.NeedsLookup()) {
        message.PutU8(3);
        message.PutU8(static_cast<uint8_t>(destination_.hostname().size()));
        message.PutText(destination_.hostname());
    } else {
        message.PutU8(1);
        message.PutU32(destination_.ipv4());
    }
    message.PutU16(destination_.port());
    inner()->Send(message.Data(), message.Length());
    state_ = SS_CONNECT;
}

// Returns the number of bytes used, or 0 if the answer is still incomplete. Nothing changes in
// that case, so the next call can parse the same bytes again from their start.
size_t AsyncSocksProxySocket::ParseAnswer(const char* data, size_t length) {
    WireBuffer answer(data, length);
    if (state_ == SS_HELLO || state_ == SS_AUTH) {
        uint8_t version = 0, value = 0;
        if (!answer.TakeU8(&version) || !answer.TakeU8(&value)) return 0;
        if (state_ == SS_HELLO) {
            if (version != 5 || (value != 0 && value != 2)) {
                failed_ = true;
                failure_code_ = 0;
            } else if (value == 0) {
                SendConnect();
            } else {
                SendAuth();
            }
        } else if (version == 1 && value == 0) {
            SendConnect();
        } else {
            failed_ = true;
            failure_code_ = WSAEACCES;
        }
        return 2;
    }
    uint8_t version = 0, reply = 0, reserved = 0, type = 0;
    if (!answer.TakeU8(&version) || !answer.TakeU8(&reply) || !answer.TakeU8(&reserved) || !answer.TakeU8(&type))
        return 0;
    if (version != 5 || reply != 0) {
        failed_ = true;
        failure_code_ = 0;
        return 4;
    }
    size_t address_length = 0;
    if (type == 1) {
        address_length = 4;
    } else if (type == 4) {
        address_length = 16;
    } else if (type == 3) {
        uint8_t name_length = 0;
        if (!answer.TakeU8(&name_length)) return 0;
        // The length byte counts as part of the address: an 11-character name takes 12 bytes.
        address_length = 1 + name_length;
    } else {
        failed_ = true;
        failure_code_ = 0;
        return 4;
    }
    // Four header bytes, the address and a two-byte port: 10 for IPv4, 22 for IPv6. The address is
    // not used, but its size must be exact, because whatever follows is handed to the owner as
    // tunnel data.
    const size_t total = 4 + address_length + 2;
    if (length < total) return 0;
    state_ = SS_TUNNEL;
    return total;
}

void AsyncSocksProxySocket::ConsumeHeld(char* buffer, size_t* length) {
    size_t pos = 0;
    // Relies on the handshake states lying below SS_TUNNEL in the enum. The loop stops as soon as
    // the tunnel stands, leaving the bytes behind the last answer untouched.
    while (!failed_ && state_ < SS_TUNNEL && pos < *length) {
        const size_t used = ParseAnswer(buffer + pos, *length - pos);
        if (used == 0) break;
        pos += used;
    }
    if (failed_) {
        failed_ = false;
        *length = 0;
        Fail(failure_code_);
        return;
    }
    std::memmove(buffer, buffer + pos, *length - pos);
    *length -= pos;
    if (state_ == SS_TUNNEL) {
        HoldInput(false);
        const bool more = *length > 0;
        ConnectEvent(this);
        if (more) ReadEvent(this);
    }
}

void AsyncSocksProxySocket::Fail(int code) {
    state_ = SS_ERROR;
    HoldInput(false);
    inner()->Close();
    SetError(WSAEACCES);
    CloseEvent(this, code);
}

}  // namespace netbase
