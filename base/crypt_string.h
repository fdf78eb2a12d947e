// Passwords that are revealed only on request, and the proxy settings that
// carry one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/net_address.h"

namespace netbase {

class CryptStringImpl {
public:
    virtual ~CryptStringImpl() = default;
    virtual size_t GetLength() const = 0;
    // Writes the characters, and a terminating zero when asked.
    virtual void CopyTo(char* destination, bool terminate) const = 0;
    virtual std::string UrlEncode() const = 0;
    virtual CryptStringImpl* Copy() const = 0;
};

// The empty password.
class EmptyCryptStringImpl : public CryptStringImpl {
public:
    size_t GetLength() const override { return 0; }
    void CopyTo(char* destination, bool terminate) const override;
    std::string UrlEncode() const override { return std::string(); }
    CryptStringImpl* Copy() const override { return new EmptyCryptStringImpl; }
};

// A password held as it is, wiped from memory when dropped. For the programs
// that configure a proxy password (the program itself never does).
class PlainCryptStringImpl : public CryptStringImpl {
public:
    explicit PlainCryptStringImpl(const std::string& text) : text_(text) {}
    ~PlainCryptStringImpl() override;
    size_t GetLength() const override { return text_.size(); }
    void CopyTo(char* destination, bool terminate) const override;
    std::string UrlEncode() const override;
    CryptStringImpl* Copy() const override { return new PlainCryptStringImpl(text_); }

private:
    std::string text_;
};

// Owns one implementation (the empty one by default); copies copy it.
class CryptStringHolder {
public:
    CryptStringHolder() : impl_(new EmptyCryptStringImpl) {}
    // Takes ownership.
    explicit CryptStringHolder(CryptStringImpl* impl) : impl_(impl) {}
    CryptStringHolder(const CryptStringHolder& other) : impl_(other.impl_->Copy()) {}
    CryptStringHolder& operator=(const CryptStringHolder& other);

    size_t GetLength() const { return impl_->GetLength(); }
    void CopyTo(char* destination, bool terminate) const { impl_->CopyTo(destination, terminate); }
    std::string UrlEncode() const { return impl_->UrlEncode(); }

private:
    std::unique_ptr<CryptStringImpl> impl_;
};

enum ProxyType { PROXY_NONE = 0, PROXY_HTTPS = 1, PROXY_SOCKS5 = 2, PROXY_UNKNOWN = 3 };

struct ProxySettings {
    ProxyType type = PROXY_NONE;
    NetAddress address;
    std::string username;
    CryptStringHolder password;
};

// Overwrites a buffer that held a secret in a way the compiler keeps.
void WipeSecret(void* buffer, size_t length);

}  // namespace netbase
