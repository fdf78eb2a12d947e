// A growable byte buffer with network-order integers, for composing and
// parsing small binary protocol messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netbase {

class WireBuffer {
public:
    WireBuffer();
    WireBuffer(const void* bytes, size_t length);
    explicit WireBuffer(const char* text);

    size_t Length() const { return end_ - start_; }
    const char* Data() const { return bytes_.data() + start_; }
    size_t Capacity() const { return bytes_.size(); }

    // False, and nothing read, when fewer bytes remain than asked.
    bool TakeBytes(void* out, size_t count);
    bool TakeText(std::string* out, size_t count);  // appends
    bool TakeU8(uint8_t* value);
    bool TakeU16(uint16_t* value);
    bool TakeU32(uint32_t* value);

    void PutBytes(const void* bytes, size_t count);
    void PutText(const std::string& text) { PutBytes(text.data(), text.size()); }
    void PutU8(uint8_t value) { PutBytes(&value, 1); }
    void PutU16(uint16_t value);
    void PutU32(uint32_t value);

    // Drops `count` unread bytes; ignored when fewer are unread.
    void Discard(size_t count);

private:
    void MakeRoom(size_t count);

    std::vector<char> bytes_;
    size_t start_ = 0;
    size_t end_ = 0;
};

}  // namespace netbase
