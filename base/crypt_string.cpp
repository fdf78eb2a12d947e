/*
 * Copies, encodes and wipes the passwords behind CryptStringHolder, each holder keeping its own
 * copy.
 */
#include "base/crypt_string.h"

#include <string.h>

#include "base/string_encoding.h"

namespace netbase {

void WipeSecret(void* buffer, size_t length) { explicit_bzero(buffer, length); }

void EmptyCryptStringImpl::CopyTo(char* destination, bool terminate) const {
    if (terminate) destination[0] = '\0';
}

PlainCryptStringImpl::~PlainCryptStringImpl() { WipeSecret(text_.data(), text_.size()); }

void PlainCryptStringImpl::CopyTo(char* destination, bool terminate) const {
    // The destination needs GetLength() bytes, plus one when terminate is set.
    memcpy(destination, text_.data(), text_.size());
    if (terminate) destination[text_.size()] = '\0';
}

std::string PlainCryptStringImpl::UrlEncode() const { return ApplyToText(text_, PercentEncode); }

CryptStringHolder& CryptStringHolder::operator=(const CryptStringHolder& other) {
    // Copy() finishes before reset deletes the old password, so a failed allocation leaves it in
    // place.
    if (this != &other) impl_.reset(other.impl_->Copy());
    return *this;
}

}  // namespace netbase
