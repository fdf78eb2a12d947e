// The client side of one GSSAPI security context, for HTTP's NTLM and
// Negotiate authentication: credentials of a named user or of the logged-on
// user, and the token exchange with one server.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

enum class GssMechanism {
    kNegotiate,  // SPNEGO: Kerberos, or NTLM where the server wants it
    kNtlm,       // NTLMSSP, through the gss-ntlmssp plug-in
};

enum class GssStep {
    kFailed,
    kContinue,  // the server answers with another token
    kComplete,
};

class GssClient {
public:
    ~GssClient();
    GssClient(const GssClient&) = delete;
    GssClient& operator=(const GssClient&) = delete;

    // Credentials for `mechanism`: the named user's with that password when
    // `user` is not empty ("DOMAIN\user" or "user@REALM", as the mechanism
    // reads it), else the logged-on user's. The context will be for the
    // host-based service "HTTP@host". Null when the mechanism is missing or
    // the credentials cannot be had.
    static std::unique_ptr<GssClient> Create(GssMechanism mechanism, const std::string& host,
                                             const std::string& user, const char* password,
                                             size_t password_length);

    // One step of the exchange: `input` is the server's token (empty on the
    // first step); the token to send goes to `output`.
    GssStep Step(const std::string& input, std::string* output);

private:
    struct Handles;
    explicit GssClient(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> handles_;
};

}  // namespace platform
