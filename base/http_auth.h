// Answers to HTTP authentication challenges (WWW-Authenticate and
// Proxy-Authenticate): Basic, Digest with quality of protection "auth", and
// NTLM and Negotiate through the platform's GSSAPI.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "base/crypt_string.h"
#include "base/net_address.h"

namespace platform {
class GssClient;
}

namespace netbase {

// The most of a proxy challenge's body (a 407 answer's) read to keep its
// connection for the next step; a longer one, or one of unknown length, is
// left unread and its connection closed.
inline constexpr size_t kMaxChallengeBody = 64 * 1024;

// What one authentication keeps between its steps. Basic and Digest keep a
// bare context: its existence means the credentials were sent already.
class HttpAuthContext {
public:
    explicit HttpAuthContext(const std::string& method) : auth_method(method) {}
    virtual ~HttpAuthContext() = default;

    std::string auth_method;  // as the challenge named it
};

// NTLM and Negotiate: the security context and its credentials.
class NegotiateAuthContext : public HttpAuthContext {
public:
    NegotiateAuthContext(const std::string& method, std::unique_ptr<platform::GssClient> client, int steps,
                         bool specified_credentials);
    ~NegotiateAuthContext() override;

    std::unique_ptr<platform::GssClient> client;
    int steps;  // server tokens answered so far
    bool specified_credentials;
};

enum HttpAuthResult {
    HAR_RESPONSE = 0,     // the answer is ready
    HAR_IGNORE = 1,       // unknown method, another method's context, or no mechanism
    HAR_CREDENTIALS = 2,  // credentials needed: sent once already, or none given
    HAR_ERROR = 3,        // a later step failed, or too many steps
};

// Answers one challenge header value. `context` is the caller's, kept across
// the steps of one authentication and dropped when the exchange is reset;
// this routine creates it and may replace it. `response` receives the
// Authorization header text and `auth_method` the challenge's method name.
HttpAuthResult AnswerAuthChallenge(const char* challenge, size_t length, const NetAddress& server,
                                   const std::string& verb, const std::string& uri, const std::string& username,
                                   const CryptStringHolder& password, std::unique_ptr<HttpAuthContext>* context,
                                   std::string* response, std::string* auth_method);

// The clock whose seconds make the Digest client nonce; an empty function
// restores the system clock. Returns the previous one.
using AuthClock = std::function<time_t()>;
AuthClock SetAuthClock(AuthClock clock);

}  // namespace netbase
