// One client side of a TLS connection, with no socket of its own: the caller
// hands it the bytes that came from the peer and sends the bytes it produces.
// Results are the security status numbers of the Windows security layer,
// which the socket layer above passes on as socket errors.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// Status numbers (32-bit, negative ones are failures).
constexpr int kSecOk = 0;
constexpr int kSecContinueNeeded = 0x00090312;                       // SEC_I_CONTINUE_NEEDED
constexpr int kSecIncompleteMessage = static_cast<int>(0x80090318u);  // SEC_E_INCOMPLETE_MESSAGE
constexpr int kSecInternalError = static_cast<int>(0x80090304u);     // SEC_E_INTERNAL_ERROR
constexpr int kSecWrongPrincipal = static_cast<int>(0x80090322u);    // SEC_E_WRONG_PRINCIPAL
constexpr int kSecUntrustedRoot = static_cast<int>(0x80090325u);     // SEC_E_UNTRUSTED_ROOT
constexpr int kSecIllegalMessage = static_cast<int>(0x80090326u);    // SEC_E_ILLEGAL_MESSAGE
constexpr int kSecCertExpired = static_cast<int>(0x80090328u);       // SEC_E_CERT_EXPIRED

// Record sizes of a connection: header bytes before each record's data and
// the most plain bytes one record carries.
struct TlsStreamSizes {
    size_t header = 5;
    size_t maximum_message = 16384;
};

class TlsClient {
public:
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // A session for `host` (name for SNI and the certificate's name check;
    // a dotted address is checked against the certificate's addresses).
    // Trust comes from the system's CA store (SSL_CERT_FILE and SSL_CERT_DIR
    // point elsewhere). With verify false any certificate is accepted. Null
    // with `status` set when the library cannot make one.
    static std::unique_ptr<TlsClient> Create(const std::string& host, bool verify, int* status);

    // One handshake step over `input` (all of it is taken): the bytes to send
    // are appended to `output`. kSecOk once the handshake is done,
    // kSecContinueNeeded when output was made and an answer is awaited,
    // kSecIncompleteMessage when more input is needed, else a failure (any
    // alert for the peer is in `output` then).
    int Handshake(const char* input, size_t length, std::string* output);

    // Encrypts `length` bytes (at most maximum_message) as one record
    // appended to `output`.
    int Encrypt(const char* data, size_t length, std::string* output);

    // Takes all of `input` and appends whatever plain bytes it completes to
    // `plain`; bytes the session must answer with go to `output`. kSecOk (a
    // partial record waits inside for the rest), or a failure. A close
    // notice from the peer sets peer_closed().
    int Decrypt(const char* input, size_t length, std::string* plain, std::string* output);

    // The close notice for the peer, appended to `output` (once per session).
    void Shutdown(std::string* output);

    TlsStreamSizes StreamSizes() const { return TlsStreamSizes{}; }
    bool peer_closed() const { return peer_closed_; }

private:
    struct Handles;
    explicit TlsClient(std::unique_ptr<Handles> handles);
    void Drain(std::string* output);
    int FailureStatus() const;

    std::unique_ptr<Handles> handles_;
    bool peer_closed_ = false;
    bool shut_down_ = false;
};

}  // namespace platform
