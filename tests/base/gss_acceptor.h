// The server side of a GSSAPI exchange for the authentication tests: accepts
// the tokens a client sends with the service key of the test realm (or the
// NTLM user file) and tells who the client proved to be.
#pragma once

#include <string>

namespace orvo_test {

class GssAcceptor {
public:
    enum Result { kFailed, kContinue, kComplete };

    GssAcceptor();
    ~GssAcceptor();
    GssAcceptor(const GssAcceptor&) = delete;
    GssAcceptor& operator=(const GssAcceptor&) = delete;

    // One client token in; the token to send back goes to `output`.
    Result Accept(const std::string& input, std::string* output);
    // The authenticated client's name once complete.
    const std::string& client_name() const { return client_name_; }

private:
    void* context_;  // gss_ctx_id_t
    std::string client_name_;
};

}  // namespace orvo_test
