/*
 * Turns bytes into Base64 text and back, sharing nothing but two constant tables, one the inverse
 * of the other. Encoding works on groups of three bytes and pads a short last group. Decoding
 * fetches one 6-bit value at a time through NextValue and appends a byte as soon as its eight bits
 * are known, so a text that stops early still yields its whole bytes.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace netbase {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// Every byte value to its 6-bit value, or -1 (the padding and the zero byte
// included).
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Moves *pos to the next byte with a value; false when the text ends first.
bool NextValue(const std::string& text, size_t* pos, unsigned* value) {
    // On success *pos stays on the character found, so the caller must step past it before asking
    // again.
    while (*pos < text.size()) {
        const int8_t v = kDecode[static_cast<unsigned char>(text[*pos])];
        if (v >= 0) {
            *value = static_cast<unsigned>(v);
            return true;
        }
        ++*pos;
    }
    return false;
}

}  // namespace

std::string Base64Encode(const void* bytes, size_t length) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Four characters for each group of three, started or full: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    if (length - i == 1) {
        // The last two bits move to the top of a second character: the single byte "M" (77) gives
        // 19 and 16, hence "TQ==".
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[(in[i] & 3) << 4];
        out += kPad;
        out += kPad;
    } else if (length - i == 2) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out += kAlphabet[(in[i + 1] & 15) << 2];
        out += kPad;
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) { return Base64Encode(bytes.data(), bytes.size()); }

std::string Base64Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    unsigned first, second, third, fourth;
    while (i < text.size()) {
        if (!NextValue(text, &i, &first)) break;
        ++i;
        if (!NextValue(text, &i, &second)) break;
        out += static_cast<char>((first << 2) | (second >> 4));
        ++i;
        // Padding has to be caught here, since NextValue would skip it like any character without
        // a value.
        if (i >= text.size() || text[i] == kPad) break;
        if (!NextValue(text, &i, &third)) break;
        // The cast keeps the low eight bits, dropping those of second that already went into the
        // byte before.
        out += static_cast<char>((second << 4) | (third >> 2));
        ++i;
        if (i >= text.size() || text[i] == kPad) break;
        if (!NextValue(text, &i, &fourth)) break;
        out += static_cast<char>((third << 6) | fourth);
        ++i;
    }
    return out;
}

}  // namespace netbase
