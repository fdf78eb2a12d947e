/*
 * Runs the client side of TLS entirely in memory, leaving the caller to carry bytes to and from
 * the peer. Received bytes go through Feed into one BIO, OpenSSL works on them, and Drain moves
 * whatever it wrote to the other BIO into the caller's output. Create comes first, then Handshake
 * is repeated until it returns kSecOk, and after that Encrypt and Decrypt carry data until
 * Shutdown. Output must be sent whenever it is not empty, whatever the status.
 */
#include "platform/tls/tls_client.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

namespace platform {

struct TlsClient::Handles {
    ~Handles() {
        // Both free calls accept null, so a Create that gives up half way can drop its Handles at
        // any stage.
        SSL_free(ssl);  // frees both memory BIOs with it
        SSL_CTX_free(ctx);
    }
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* from_peer = nullptr;  // owned by ssl
    BIO* to_peer = nullptr;    // owned by ssl
};

namespace {

bool IsDottedAddress(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Hands `length` bytes to a memory BIO, which grows as needed.
bool Feed(BIO* bio, const char* data, size_t length) {
    while (length > 0) {
        const int piece = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        const int written = BIO_write(bio, data, piece);
        // Stopping here also keeps a negative result from being added to the pointer and the
        // remaining length.
        if (written <= 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

TlsClient::TlsClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Defined here because destroying the unique_ptr needs the complete Handles type.
TlsClient::~TlsClient() = default;

std::unique_ptr<TlsClient> TlsClient::Create(const std::string& host, bool verify, int* status) {
    ERR_clear_error();
    auto handles = std::make_unique<Handles>();
    *status = kSecInternalError;
    handles->ctx = SSL_CTX_new(TLS_client_method());
    if (!handles->ctx) return nullptr;
    if (verify) {
        // A missing store only means that nothing will be trusted.
        SSL_CTX_set_default_verify_paths(handles->ctx);
        SSL_CTX_set_verify(handles->ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(handles->ctx, SSL_VERIFY_NONE, nullptr);
    }
    handles->ssl = SSL_new(handles->ctx);
    if (!handles->ssl) return nullptr;
    handles->from_peer = BIO_new(BIO_s_mem());
    handles->to_peer = BIO_new(BIO_s_mem());
    if (!handles->from_peer || !handles->to_peer) {
        // Until SSL_set_bio hands them over, the BIOs belong to nobody else, so ~Handles would not
        // free them.
        BIO_free(handles->from_peer);
        BIO_free(handles->to_peer);
        return nullptr;
    }
    // An empty input buffer means "wait for more", never the end of the stream.
    BIO_set_mem_eof_return(handles->from_peer, -1);
    SSL_set_bio(handles->ssl, handles->from_peer, handles->to_peer);
    SSL_set_connect_state(handles->ssl);
    if (IsDottedAddress(host)) {
        // No server name for an address: the certificate must list the address.
        if (verify && !X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handles->ssl), host.c_str())) return nullptr;
    } else if (!host.empty()) {
        // The first call tells the server which name is wanted; the second makes verification
        // compare the certificate with it.
        if (!SSL_set_tlsext_host_name(handles->ssl, host.c_str())) return nullptr;
        if (verify && !SSL_set1_host(handles->ssl, host.c_str())) return nullptr;
    }
    *status = kSecOk;
    return std::unique_ptr<TlsClient>(new TlsClient(std::move(handles)));
}

// Appends to output without clearing it, and stops when the BIO is empty.
void TlsClient::Drain(std::string* output) {
    char piece[16384];
    for (;;) {
        const int got = BIO_read(handles_->to_peer, piece, sizeof(piece));
        if (got <= 0) return;
        output->append(piece, static_cast<size_t>(got));
    }
}

int TlsClient::FailureStatus() const {
    switch (SSL_get_verify_result(handles_->ssl)) {
    case X509_V_OK:
        // The certificate raised no objection, so the failure lies in the protocol exchange
        // itself.
        return kSecIllegalMessage;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return kSecCertExpired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kSecWrongPrincipal;
    default:
        return kSecUntrustedRoot;
    }
}

int TlsClient::Handshake(const char* input, size_t length, std::string* output) {
    // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier call
    // could be taken for a failure of this one.
    ERR_clear_error();
    if (!Feed(handles_->from_peer, input, length)) return kSecInternalError;
    const size_t before = output->size();
    const int result = SSL_do_handshake(handles_->ssl);
    // Done before the result is judged, so an alert written by a failed handshake, or the last
    // message of a successful one, still reaches the caller.
    Drain(output);
    if (result == 1) return kSecOk;
    const int error = SSL_get_error(handles_->ssl, result);
    // Growth means there is a message to send before the peer goes on. A first call with no input
    // writes the client's greeting and gives kSecContinueNeeded; a later call holding half a
    // record writes nothing and gives kSecIncompleteMessage.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return output->size() > before ? kSecContinueNeeded : kSecIncompleteMessage;
    return FailureStatus();
}

int TlsClient::Encrypt(const char* data, size_t length, std::string* output) {
    if (length == 0) return kSecOk;
    ERR_clear_error();
    const int piece = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    const int written = SSL_write(handles_->ssl, data, piece);
    Drain(output);
    // The memory BIO grows to take all the records, so a write does not stop part way for lack of
    // room.
    if (written != piece) return kSecIllegalMessage;
    return kSecOk;
}

int TlsClient::Decrypt(const char* input, size_t length, std::string* plain, std::string* output) {
    ERR_clear_error();
    if (!Feed(handles_->from_peer, input, length)) return kSecInternalError;
    char piece[16384];
    int status = kSecOk;
    // Reads until OpenSSL wants more, since one input may hold several records. A partial record
    // stays in the BIO for the next call, and kSecOk with no new plain text just means that more
    // input is needed.
    while (!peer_closed_) {
        const int got = SSL_read(handles_->ssl, piece, sizeof(piece));
        if (got > 0) {
            plain->append(piece, static_cast<size_t>(got));
            continue;
        }
        const int error = SSL_get_error(handles_->ssl, got);
        // The peer's closing notice is a normal end: the status stays kSecOk, and later calls skip
        // reading.
        if (error == SSL_ERROR_ZERO_RETURN)
            peer_closed_ = true;
        else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            status = kSecIllegalMessage;
        break;
    }
    // Post-handshake messages (a key update) may want an answer.
    Drain(output);
    return status;
}

void TlsClient::Shutdown(std::string* output) {
    // Before the handshake is finished there is no session to close, and the flag keeps a second
    // call from writing another notice.
    if (shut_down_ || !SSL_is_init_finished(handles_->ssl)) return;
    shut_down_ = true;
    ERR_clear_error();
    // One call writes our closing notice; the peer's answer is not awaited.
    SSL_shutdown(handles_->ssl);
    Drain(output);
}

}  // namespace platform
