/*
 * Checks the Basic and Digest answers to server challenges, first against fixed strings and then
 * against a server process that verifies them. Challenges go through one helper, and the context
 * pointer handed to it carries the state between calls: a first answer fills it, and a further
 * challenge with the same context is taken as a refusal of the credentials. Digest answers with a
 * client nonce depend on the clock, so those tests pin it.
 */
#include "base/http_auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "tests/support/fake_server_process.h"

using namespace netbase;

namespace {

CryptStringHolder Password(const std::string& text) { return CryptStringHolder(new PlainCryptStringImpl(text)); }

struct Answer {
    HttpAuthResult result;
    std::string response;
    std::string method;
};

// The context is both input and output, so a test that passes the same pointer twice plays a
// second round. The address stays localhost:80 even when a case talks to a server on another port;
// the answers expected here don't contain it.
Answer Challenge(const std::string& challenge, std::unique_ptr<HttpAuthContext>* context,
                 const std::string& user = "Mufasa", const std::string& password = "Circle Of Life",
                 const std::string& verb = "GET", const std::string& uri = "/dir/index.html") {
    Answer a;
    a.result = AnswerAuthChallenge(challenge.data(), challenge.size(), NetAddress("localhost", 80, false), verb,
                                   uri, user, Password(password), context, &a.response, &a.method);
    return a;
}

// Fixes the clock of the Digest client nonce for one test.
class FixedAuthClock {
public:
    // SetAuthClock hands back the clock it replaces, which the destructor restores so that later
    // tests don't inherit the fixed time. The lambda captures the seconds by value because it
    // outlives this constructor.
    explicit FixedAuthClock(time_t seconds) : previous_(SetAuthClock([seconds] { return seconds; })) {}
    ~FixedAuthClock() { SetAuthClock(previous_); }

private:
    AuthClock previous_;
};

TEST(HttpAuth, BasicAnswersOnceAndNeedsAUser) {
    std::unique_ptr<HttpAuthContext> context;
    Answer a = Challenge("Basic realm=\"WallyWorld\"", &context, "Aladdin", "open sesame");
    EXPECT_EQ(a.result, HAR_RESPONSE);
    EXPECT_EQ(a.response, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(a.method, "Basic");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->auth_method, "Basic");
    // A second challenge: the credentials were wrong.
    EXPECT_EQ(Challenge("Basic realm=\"WallyWorld\"", &context, "Aladdin", "open sesame").result, HAR_CREDENTIALS);

    std::unique_ptr<HttpAuthContext> none;
    // Without a user there is nothing to answer with, and no context is made. The pointer
    // therefore still counts as a first round for the next challenge below.
    EXPECT_EQ(Challenge("BASIC realm=x", &none, "").result, HAR_CREDENTIALS);
    EXPECT_EQ(none, nullptr);
    // The method name is answered as the server spelled it.
    EXPECT_EQ(Challenge("BASIC realm=x", &none, "a", "b").response, "BASIC YTpi");
}

TEST(HttpAuth, DigestTheRfcExampleWithAFixedClock) {
    const FixedAuthClock clock(1000000000);  // client nonce = MD5("1000000000")
    std::unique_ptr<HttpAuthContext> context;
    const Answer a = Challenge(
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
        &context);
    EXPECT_EQ(a.result, HAR_RESPONSE);
    EXPECT_EQ(a.method, "Digest");
    // The server offers auth and auth-int and the answer takes auth. The count is 00000001 for the
    // first use of the nonce, and opaque goes back unchanged.
    EXPECT_EQ(a.response,
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=auth, nc=00000001, "
              "cnonce=\"a4bcaee7d57e19735590b480feaebddb\", response=\"254d2829cf2c0409dff9f0bd4df60417\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // Even a new realm and nonce don't earn a second try once the context exists.
    EXPECT_EQ(Challenge("Digest realm=\"r\", nonce=\"n\"", &context).result, HAR_CREDENTIALS);
}

TEST(HttpAuth, DigestWithoutQopOrOpaque) {
    const FixedAuthClock clock(1000000000);
    std::unique_ptr<HttpAuthContext> context;
    const Answer a =
        Challenge("Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"", &context);
    EXPECT_EQ(a.result, HAR_RESPONSE);
    // With no qop offered, the answer leaves out qop, nc and cnonce; with no opaque received, it
    // sends none.
    EXPECT_EQ(a.response,
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
              "response=\"670fd8c2df070c60b045671b8b24ff02\"");
    std::unique_ptr<HttpAuthContext> none;
    EXPECT_EQ(Challenge("digest realm=r", &none, "").result, HAR_CREDENTIALS);
    EXPECT_EQ(none, nullptr);
}

TEST(HttpAuth, OtherMethodsAreIgnored) {
    struct Case {
        const char* what;
        std::string context_method;  // empty: no context
        std::string challenge;
        HttpAuthResult result;
    };
    const std::vector<Case> cases = {
        {"unknown method", "", "Bearer realm=\"x\"", HAR_IGNORE},
        {"empty challenge", "", "", HAR_IGNORE},
        {"context of another method", "Basic", "Digest realm=\"r\", nonce=\"n\"", HAR_IGNORE},
        {"methods compare exactly", "basic", "Basic realm=x", HAR_IGNORE},
        {"context of another method before negotiating", "Digest", "Negotiate", HAR_IGNORE},
    };
    for (const auto& c : cases) {
        std::unique_ptr<HttpAuthContext> context;
        // A context that holds just a method name stands for an earlier round. The name is
        // compared with case, so "basic" doesn't match a "Basic" challenge, although the challenge
        // itself may be spelled "BASIC".
        if (!c.context_method.empty()) context = std::make_unique<HttpAuthContext>(c.context_method);
        EXPECT_EQ(Challenge(c.challenge, &context).result, c.result) << c.what;
    }
}

TEST(HttpAuth, PasswordsAreCopiedWithTheirHolder) {
    CryptStringHolder empty;
    EXPECT_EQ(empty.GetLength(), 0u);
    // The first byte starts as x so that the terminating zero written for an empty password shows.
    char out[4] = {'x'};
    empty.CopyTo(out, true);
    EXPECT_EQ(out[0], '\0');
    CryptStringHolder secret = Password("p w&");
    CryptStringHolder copy = secret;
    // Overwriting the source after the copy shows that the copy keeps its own four characters.
    secret = empty;
    EXPECT_EQ(secret.GetLength(), 0u);
    EXPECT_EQ(copy.GetLength(), 4u);
    EXPECT_EQ(copy.UrlEncode(), "p%20w%26");
    ProxySettings settings;
    settings.password = copy;
    const ProxySettings copied = settings;
    EXPECT_EQ(copied.password.GetLength(), 4u);
    EXPECT_EQ(copied.type, PROXY_NONE);
}

// The answers checked by a server that computes them on its own.
TEST(HttpAuth, DigestAndBasicAcceptedByAServer) {
    orvo_test::FakeServerProcess with_qop("auth_server.py", {"--schemes", "digest"});
    orvo_test::FakeServerProcess without_qop("auth_server.py", {"--schemes", "basic,digest", "--no-qop"});
    ASSERT_NE(with_qop.port(), 0);
    ASSERT_NE(without_qop.port(), 0);
    struct Case {
        const char* what;
        int port;
        std::string scheme;  // the challenge answered
        std::string password;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"digest", with_qop.port(), "Digest", "Circle Of Life", "HTTP/1.1 200"},
        {"digest, wrong password", with_qop.port(), "Digest", "wrong", "HTTP/1.1 403"},
        {"digest without qop", without_qop.port(), "Digest", "Circle Of Life", "HTTP/1.1 200"},
        {"basic", without_qop.port(), "Basic", "Circle Of Life", "HTTP/1.1 200"},
    };
    // Digest hashes the verb and the path, so this line must agree with the GET and
    // /dir/index.html that Challenge uses by default.
    const std::string request = "GET /dir/index.html HTTP/1.1\r\nHost: localhost\r\n";
    for (const auto& c : cases) {
        const std::string first = orvo_test::HttpExchange(c.port, request + "\r\n");
        ASSERT_EQ(first.rfind("HTTP/1.1 401", 0), 0u) << c.what << ": " << first;
        std::string challenge;
        // A server may send one such header per scheme. The name with its colon and space is 18
        // characters, so the value starts at at + 18 and runs to the line end.
        for (size_t at = first.find("WWW-Authenticate: "); at != std::string::npos;
             at = first.find("WWW-Authenticate: ", at + 1)) {
            const std::string value = first.substr(at + 18, first.find("\r\n", at) - at - 18);
            // The trailing space makes the whole scheme name match; if several headers fit, the
            // last one wins.
            if (value.rfind(c.scheme + " ", 0) == 0) challenge = value;
        }
        ASSERT_FALSE(challenge.empty()) << c.what << ": " << first;
        std::unique_ptr<HttpAuthContext> context;
        const Answer a = Challenge(challenge, &context, "Mufasa", c.password);
        ASSERT_EQ(a.result, HAR_RESPONSE) << c.what;
        const std::string second =
            orvo_test::HttpExchange(c.port, request + "Authorization: " + a.response + "\r\n\r\n");
        // Twelve characters cover "HTTP/1.1 200", the version and the status without the reason
        // text.
        EXPECT_EQ(second.substr(0, 12), c.status) << c.what << ": " << second;
    }
}

}  // namespace
