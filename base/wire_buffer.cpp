/*
 * Reads and writes a message through one vector whose unread bytes lie from start_ to end_: Put
 * calls copy in at end_, Take calls copy out at start_ and move it on. The integer calls go
 * through TakeBytes and PutBytes and so share their length check and growth. Taken bytes stay in
 * front of the window until MakeRoom reallocates or Discard shifts the rest down.
 */
#include "base/wire_buffer.h"

#include <algorithm>
#include <cstring>

namespace netbase {

WireBuffer::WireBuffer() : bytes_(4096) {}

WireBuffer::WireBuffer(const void* bytes, size_t length) : bytes_(length), end_(length) {
    if (length > 0) std::memcpy(bytes_.data(), bytes, length);
}

WireBuffer::WireBuffer(const char* text) : WireBuffer(text, std::strlen(text)) {}

bool WireBuffer::TakeBytes(void* out, size_t count) {
    if (Length() < count) return false;
    if (count > 0) std::memcpy(out, Data(), count);
    start_ += count;
    return true;
}

bool WireBuffer::TakeText(std::string* out, size_t count) {
    if (Length() < count) return false;
    out->append(Data(), count);
    start_ += count;
    return true;
}

bool WireBuffer::TakeU8(uint8_t* value) { return TakeBytes(value, 1); }

bool WireBuffer::TakeU16(uint16_t* value) {
    // Bytes 0x12, 0x34 give 0x1234; reading into b first leaves *value untouched on failure.
    uint8_t b[2];
    if (!TakeBytes(b, sizeof(b))) return false;
    *value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool WireBuffer::TakeU32(uint32_t* value) {
    uint8_t b[4];
    if (!TakeBytes(b, sizeof(b))) return false;
    *value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
}

void WireBuffer::MakeRoom(size_t count) {
    if (bytes_.size() - start_ >= Length() + count) return;
    const size_t needed = Length() + count;
    // Grow by half at least, so that many small appends stay cheap.
    const size_t capacity = needed > bytes_.size() ? std::max(needed, bytes_.size() * 3 / 2) : needed;
    // With 4000 unread bytes in 4096 and 200 to come, 4200 are needed and capacity becomes 6144.
    // Pointers from Data() are invalid afterwards.
    std::vector<char> fresh(capacity);
    if (Length() > 0) std::memcpy(fresh.data(), Data(), Length());
    // Set before start_ is zeroed, because Length() subtracts start_.
    end_ = Length();
    start_ = 0;
    bytes_.swap(fresh);
}

void WireBuffer::PutBytes(const void* bytes, size_t count) {
    MakeRoom(count);
    if (count > 0) std::memcpy(bytes_.data() + end_, bytes, count);
    end_ += count;
}

void WireBuffer::PutU16(uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    PutBytes(b, sizeof(b));
}

void WireBuffer::PutU32(uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    PutBytes(b, sizeof(b));
}

void WireBuffer::Discard(size_t count) {
    if (Length() < count) return;
    start_ += count;
    const size_t rest = Length();
    // The ranges can overlap: dropping 3 of 10 bytes moves 7 from offset 3 to offset 0.
    if (rest > 0) std::memmove(bytes_.data(), Data(), rest);
    start_ = 0;
    end_ = rest;
}

}  // namespace netbase
