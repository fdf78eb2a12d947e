/*
 * Turns one challenge header value into the text of an Authorization header. AnswerAuthChallenge
 * parses the value, takes the first attribute's name as the method and hands over to the Basic,
 * Digest or GSS routine. The caller's context pointer carries the state between calls: Basic and
 * Digest answer only while it is empty, whereas Negotiate and NTLM use it to continue a token
 * exchange. Passwords are revealed only within a routine's scope, through a buffer that wipes
 * itself. The one piece of global state is the replaceable clock, guarded by a mutex.
 */
#include "base/http_auth.h"

#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/base64.h"
#include "base/http_common.h"
#include "base/md5.h"
#include "platform/gss/gss_client.h"

namespace netbase {

namespace {

// The limits of the identity the security layer is given.
constexpr size_t kMaxDomain = 15;
constexpr size_t kMaxUser = 255;
constexpr size_t kMaxPassword = 255;
// A server that keeps asking for more is answered at most this often.
constexpr int kMaxSteps = 10;

std::mutex g_clock_mutex;
// Guarded by g_clock_mutex. Empty means that Now() reads the system time.
AuthClock g_clock;

// The clock runs with the lock held, so a replacement must not call SetAuthClock or Now itself.
time_t Now() {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    return g_clock ? g_clock() : time(nullptr);
}

bool SameMethod(const std::string& method, const char* name) { return strcasecmp(method.c_str(), name) == 0; }

// A password revealed into memory that is wiped when it goes.
class RevealedSecret {
public:
    // One byte more than the password is allocated, and size() leaves it out again. Even an empty
    // password therefore has a valid data pointer.
    explicit RevealedSecret(const CryptStringHolder& holder) : bytes_(holder.GetLength() + 1) {
        holder.CopyTo(bytes_.data(), true);
    }
    ~RevealedSecret() { WipeSecret(bytes_.data(), bytes_.size()); }
    // Not copyable, so that passing it by value cannot multiply the plain text; callers hand it on
    // by reference.
    RevealedSecret(const RevealedSecret&) = delete;
    RevealedSecret& operator=(const RevealedSecret&) = delete;

    const char* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size() - 1; }

private:
    std::vector<char> bytes_;
};

// The MD5 hex digest of pieces that hold a secret; the hash state is wiped.
std::string SecretDigest(const std::string& head, const RevealedSecret& secret) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, head.data(), head.size());
    // The password goes into the hash straight from its own buffer, as a second update, so it is
    // never joined with the head in an ordinary string.
    MD5Update(&context, secret.data(), secret.size());
    unsigned char digest[16];
    MD5Final(digest, &context);
    WipeSecret(&context, sizeof context);
    return MD5DigestToHex(digest);
}

// The method is repeated as the challenge spelled it: "Basic" with "user" and "pass" gives "Basic
// dXNlcjpwYXNz". The context is created only to mark that the credentials went out, so the next
// challenge on it gets HAR_CREDENTIALS instead of the same answer again.
HttpAuthResult AnswerBasic(const std::string& method, const std::string& username, const CryptStringHolder& password,
                           std::unique_ptr<HttpAuthContext>* context, std::string* response) {
    if (*context || username.empty()) return HAR_CREDENTIALS;
    *context = std::make_unique<HttpAuthContext>(method);
    const RevealedSecret secret(password);
    std::string text;
    text.reserve(username.size() + 1 + secret.size());  // no reallocation leaves a copy behind
    text = username + ":";
    text.append(secret.data(), secret.size());
    *response = method + " " + Base64Encode(text);
    WipeSecret(text.data(), text.size());
    return HAR_RESPONSE;
}

HttpAuthResult AnswerDigest(const std::string& method, const HttpAttributeList& attributes, const std::string& verb,
                            const std::string& uri, const std::string& username, const CryptStringHolder& password,
                            std::unique_ptr<HttpAuthContext>* context, std::string* response) {
    if (*context || username.empty()) return HAR_CREDENTIALS;
    *context = std::make_unique<HttpAuthContext>(method);

    // The client nonce comes from the clock in seconds, as signed decimal.
    const std::string cnonce = MD5HexDigest(std::to_string(static_cast<int>(Now())));
    // The count can stay at one because a context gives a single Digest answer; the check at the
    // top turns a second challenge away.
    const std::string nc = "00000001";
    std::string realm, nonce, qop, opaque;
    FindHeaderAttribute(attributes, "realm", &realm);
    FindHeaderAttribute(attributes, "nonce", &nonce);
    // Only the presence of qop matters here. It selects both the longer hash input below and the
    // extra fields in the answer, and the two must agree.
    const bool has_qop = FindHeaderAttribute(attributes, "qop", &qop);
    const bool has_opaque = FindHeaderAttribute(attributes, "opaque", &opaque);

    const RevealedSecret secret(password);
    const std::string ha1 = SecretDigest(username + ":" + realm + ":", secret);
    // The server computes this hash from the request it receives, so verb and uri must be exactly
    // those of the request that will carry the answer.
    const std::string ha2 = MD5HexDigest(verb + ":" + uri);
    // Whatever the server offers, "auth" is the protection used.
    const std::string middle = has_qop ? nonce + ":" + nc + ":" + cnonce + ":auth" : nonce;
    const std::string digest = MD5HexDigest(ha1 + ":" + middle + ":" + ha2);

    std::string answer = method;
    answer += " username=" + QuoteHeaderValue(username);
    answer += ", realm=" + QuoteHeaderValue(realm);
    answer += ", nonce=" + QuoteHeaderValue(nonce);
    answer += ", uri=" + QuoteHeaderValue(uri);
    // The server needs these three values to recompute the digest, so they are sent exactly when
    // they were hashed into it.
    if (has_qop) {
        answer += ", qop=auth";
        answer += ", nc=" + nc;
        answer += ", cnonce=" + QuoteHeaderValue(cnonce);
    }
    answer += ", response=\"" + digest + "\"";
    // Returned just as the server sent it, and left out when the challenge had none.
    if (has_opaque) answer += ", opaque=" + QuoteHeaderValue(opaque);
    *response = answer;
    return HAR_RESPONSE;
}

// The name the security layer gets: "DOMAIN\user" split and cut to the
// identity's limits, or the whole name.
std::string IdentityName(const std::string& username) {
    // The first backslash splits the name. A domain of 20 characters keeps its first 15, and the
    // user part keeps up to 255, so the result has at most 271 characters with the backslash.
    const size_t slash = username.find('\\');
    if (slash == std::string::npos) return username.substr(0, kMaxUser);
    return username.substr(0, std::min(slash, kMaxDomain)) + "\\" + username.substr(slash + 1, kMaxUser);
}

// Without a context this creates a client and sends its opening token. With one it feeds the
// server's token to the stored client, or, when the server sent none, may start over once as the
// logged-on user.
HttpAuthResult AnswerNegotiate(const std::string& method, const HttpAttributeList& attributes,
                               const NetAddress& server, const std::string& username,
                               const CryptStringHolder& password, std::unique_ptr<HttpAuthContext>* context,
                               std::string* response) {
    const platform::GssMechanism mechanism =
        SameMethod(method, "ntlm") ? platform::GssMechanism::kNtlm : platform::GssMechanism::kNegotiate;
    std::string token;
    platform::GssStep step = platform::GssStep::kFailed;
    int steps = 0;
    bool use_identity = !username.empty();

    if (*context) {
        auto* negotiate = dynamic_cast<NegotiateAuthContext*>(context->get());
        if (!negotiate) return HAR_IGNORE;
        // Counted before the token is looked at, so a refusal counts too. Calls numbered 1 to 9 go
        // on, and the one that reaches 10 ends in HAR_ERROR.
        steps = ++negotiate->steps;
        if (steps >= kMaxSteps) return HAR_ERROR;
        std::string name, ignored;
        // The token stands bare after the method name, so it is read as the name of the attribute
        // at index 1, not as a value.
        HeaderAttributeAt(attributes, 1, &name, &ignored);
        const std::string server_token = Base64Decode(name);
        if (!server_token.empty()) {
            step = negotiate->client->Step(server_token, &token);
            if (step == platform::GssStep::kFailed) return HAR_ERROR;
            *response = method + " " + Base64Encode(token);
            return HAR_RESPONSE;
        }
        // No token: the server refused. Explicit credentials give way to the
        // logged-on user's; the logged-on user's own have nothing left.
        if (!negotiate->specified_credentials) return HAR_CREDENTIALS;
        // This destroys the client and leaves the negotiate pointer dangling. The step count was
        // copied out before, and goes into the new context so that starting over does not reset
        // the limit.
        context->reset();
        // The new context records that no explicit credentials were used, so another refusal ends
        // in HAR_CREDENTIALS and the fallback cannot repeat.
        use_identity = false;
    }

    std::unique_ptr<platform::GssClient> client;
    if (use_identity) {
        // Lives only for this block, so the revealed password is wiped before the first step runs.
        const RevealedSecret secret(password);
        client = platform::GssClient::Create(mechanism, server.HostText(), IdentityName(username), secret.data(),
                                             std::min(secret.size(), kMaxPassword));
    } else {
        client = platform::GssClient::Create(mechanism, server.HostText(), std::string(), nullptr, 0);
    }
    if (!client) return HAR_IGNORE;
    // An empty input token opens the exchange. The context is stored only after this succeeds, so
    // a failure here leaves the caller's pointer empty.
    step = client->Step(std::string(), &token);
    if (step == platform::GssStep::kFailed) return HAR_IGNORE;
    *context = std::make_unique<NegotiateAuthContext>(method, std::move(client), steps, use_identity);
    *response = method + " " + Base64Encode(token);
    return HAR_RESPONSE;
}

}  // namespace

NegotiateAuthContext::NegotiateAuthContext(const std::string& method, std::unique_ptr<platform::GssClient> client,
                                           int steps, bool specified_credentials)
    : HttpAuthContext(method),
      client(std::move(client)),
      steps(steps),
      specified_credentials(specified_credentials) {}

// Defined here because the header only forward-declares GssClient, and destroying the unique_ptr
// needs the complete type.
NegotiateAuthContext::~NegotiateAuthContext() = default;

AuthClock SetAuthClock(AuthClock clock) {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    // After the swap the parameter holds the previous clock, which the caller can pass back later
    // to restore it.
    std::swap(g_clock, clock);
    return clock;
}

HttpAuthResult AnswerAuthChallenge(const char* challenge, size_t length, const NetAddress& server,
                                   const std::string& verb, const std::string& uri, const std::string& username,
                                   const CryptStringHolder& password, std::unique_ptr<HttpAuthContext>* context,
                                   std::string* response, std::string* auth_method) {
    HttpAttributeList attributes;
    ParseHeaderAttributes(challenge, length, &attributes);
    std::string method, ignored;
    HeaderAttributeAt(attributes, 0, &method, &ignored);
    *auth_method = method;
    // A context belongs to the method that created it. While a Negotiate exchange is under way, an
    // NTLM challenge is passed over and the context stays untouched, though auth_method is already
    // set.
    if (*context && (*context)->auth_method != method) return HAR_IGNORE;

    if (SameMethod(method, "basic")) return AnswerBasic(method, username, password, context, response);
    if (SameMethod(method, "digest")) {
        return AnswerDigest(method, attributes, verb, uri, username, password, context, response);
    }
    if (SameMethod(method, "negotiate") || SameMethod(method, "ntlm")) {
        return AnswerNegotiate(method, attributes, server, username, password, context, response);
    }
    return HAR_IGNORE;
}

}  // namespace netbase
