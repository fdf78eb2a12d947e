// What the TLS tests share: the certificates made by the tls_certs fixture
// (tests/fixtures/make-tls-certs.sh), trust in the test CA through the
// system store's environment variable, and the HTTPS server of tests/fake.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/fake_server_process.h"

namespace orvo_test {

inline std::string TlsFile(const std::string& name) { return std::string(ORVO_TEST_TLS_DIR) + "/" + name; }

// Makes the test CA the only trusted root of this process; call before any
// TLS session is made.
inline void TrustTestCa() { setenv("SSL_CERT_FILE", TlsFile("ca.pem").c_str(), 1); }

// tests/fake/https_server.py with the certificate `name` (good, expired,
// other, stranger).
inline std::unique_ptr<FakeServerProcess> StartHttpsServer(const std::string& name, bool tls12 = false) {
    std::vector<std::string> args = {"--cert", TlsFile(name + ".pem"), "--key", TlsFile(name + ".key")};
    if (tls12) args.push_back("--tls12");
    return std::make_unique<FakeServerProcess>("https_server.py", args);
}

// The same server speaking plain HTTP.
inline std::unique_ptr<FakeServerProcess> StartPlainHttpServer() {
    return std::make_unique<FakeServerProcess>("https_server.py", std::vector<std::string>{"--plain"});
}

// Serves the calling thread's Thread (its messages and its socket server)
// until `done` holds, at most `ms`.
bool ServeCurrentThread(const std::function<bool()>& done, int ms = 10000);

}  // namespace orvo_test
