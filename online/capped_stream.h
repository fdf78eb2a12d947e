// A response document that keeps at most a fixed number of bytes: answers
// from the network must not decide how much memory they take.
#pragma once

#include <string>

#include "base/byte_stream.h"

namespace orvo {

class CappedStringStream : public netbase::StringStream {
public:
    CappedStringStream(std::string* text, size_t cap) : StringStream(text), text_(text), cap_(cap) {}
    netbase::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        if (text_->size() + length > cap_) {
            overflowed_ = true;
            if (error) *error = 0;
            return netbase::SR_ERROR;
        }
        return StringStream::Write(data, length, written, error);
    }
    // An announced size beyond the cap is an overflow already.
    bool ReserveSize(size_t size) override {
        if (size > cap_) {
            overflowed_ = true;
            return false;
        }
        return StringStream::ReserveSize(size);
    }
    bool overflowed() const { return overflowed_; }

private:
    std::string* text_;
    size_t cap_;
    bool overflowed_ = false;
};

// A file document that takes at most a fixed number of bytes: a download
// must not fill the disk with whatever the server sends.
class CappedFileStream : public netbase::FileStream {
public:
    explicit CappedFileStream(size_t cap) : cap_(cap) {}
    netbase::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        if (written_ + length > cap_) {
            overflowed_ = true;
            if (error) *error = 0;
            return netbase::SR_ERROR;
        }
        size_t done = 0;
        const netbase::StreamResult result = FileStream::Write(data, length, &done, error);
        written_ += done;
        if (written) *written = done;
        return result;
    }
    bool ReserveSize(size_t size) override {
        if (size > cap_) {
            overflowed_ = true;
            return false;
        }
        return true;
    }
    bool overflowed() const { return overflowed_; }

private:
    size_t cap_;
    size_t written_ = 0;
    bool overflowed_ = false;
};

}  // namespace orvo
