/*
 * Escapes, unescapes and converts text, mostly into buffers the caller supplies. The usual path is
 * to answer a null destination with a worst-case size, return 0 for a size of 0, then walk the
 * source and hand whole units to a BoundedOutput until it is full; Finish then writes the
 * terminator. FormDecode writes directly instead, since its output cannot outgrow its source. The
 * digit helpers accept any character, so a routine that must reject bad digits tests them with
 * IsHexDigit first. Whole-string UTF-8 conversions go to the platform encoder, and the wide copies
 * keep their own bounds.
 */
#include "base/string_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/string_conversions.h"
#include "platform/text_encoding.h"

namespace netbase {

namespace {

// Collects the output of one buffer routine. Each Put writes a whole unit (a
// character or a complete escape) or nothing: once a unit does not fit, the
// output ends there, so escapes are never split.
class BoundedOutput {
public:
    // The size must be at least 1: one byte is held back for the terminator, and a size of 0 would
    // wrap room_ to the largest size_t. The buffer routines return before this point for 0.
    BoundedOutput(char* buffer, size_t size) : buffer_(buffer), room_(size - 1) {}

    bool Put(const char* unit, size_t length) {
        // Compared by subtraction, which cannot wrap because used_ never exceeds room_. Once set,
        // full_ stays set: with one byte left a three-byte escape is refused, and so is a later
        // single character that would fit, so the output has no gap in it.
        if (full_ || length > room_ - used_) {
            full_ = true;
            return false;
        }
        std::memcpy(buffer_ + used_, unit, length);
        used_ += length;
        return true;
    }
    bool Put(char c) { return Put(&c, 1); }
    bool Escape(char escape, char c) {
        const char unit[2] = {escape, c};
        return Put(unit, 2);
    }
    bool HexEscape(char escape, unsigned char byte) {
        const char unit[3] = {escape, HexDigit(byte >> 4), HexDigit(byte & 15)};
        return Put(unit, 3);
    }
    bool full() const { return full_; }

    size_t Finish() {
        // The byte held back by the constructor makes this write valid even when all of room_ is
        // used.
        buffer_[used_] = '\0';
        return used_;
    }

private:
    char* buffer_;
    size_t room_;
    size_t used_ = 0;
    bool full_ = false;
};

// strchr also finds the terminator of the set, so without the first test a zero byte would belong
// to every set.
bool InSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "4" and "1" give (4 << 4) + 1 = 65, the letter A. Characters that are no digits give some number
// too, cut to eight bits.
unsigned char HexByte(char high, char low) {
    return static_cast<unsigned char>((HexValue(high) << 4) + HexValue(low));
}

// The ASCII bytes a URL cannot carry as they are.
bool PercentUnsafe(unsigned char c) {
    if (c < 32 || c == 127) return true;
    if (c >= 128) return false;
    // The set holds "%" and "+" themselves because PercentDecode gives both a meaning; left bare,
    // they would not come back as they were.
    return InSet(" #$%&+,/:;<=>?@[\\]^`{|}", static_cast<char>(c));
}

bool FormKeeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           InSet("-_.!~*'()", static_cast<char>(c));
}

// The entity text of the characters XML and HTML escape, or null.
const char* XmlEntity(char c, bool html) {
    switch (c) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '\'': return html ? "&#39;" : "&apos;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return nullptr;
    }
}

// The code point of a numeric reference body ("#65" or "#x41", without "&"
// and ";"), or false when it has no digits or another character. Values
// above U+10FFFF are held at 0x110000 so that they cannot wrap around.
bool ParseNumericReference(const char* body, size_t length, uint32_t* code_point) {
    // The caller has checked that body[0] is "#", so the digits start at 1, or at 2 after an "x".
    size_t i = 1;
    const bool hex = length > 1 && (body[1] == 'x' || body[1] == 'X');
    if (hex) ++i;
    // A bare "#" or "#x" ends here.
    if (i >= length) return false;
    uint32_t value = 0;
    for (; i < length; ++i) {
        const char c = body[i];
        uint32_t digit;
        if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return false;
        digit = static_cast<uint32_t>(HexValue(c));
        value = value * (hex ? 16 : 10) + digit;
        // Held after each digit, not at the end: 0x110000 * 16 + 15 still fits in 32 bits, and the
        // product is again above the limit. However many digits follow, PutUtf8Char sees a value
        // it refuses.
        if (value > 0x10FFFF) value = 0x110000;
    }
    *code_point = value;
    return true;
}

}  // namespace

char HexDigit(unsigned value) { return value < 16 ? "0123456789abcdef"[value] : '!'; }

// Upper case is folded by adding 32; then "a" (97) gives 97 - 87 = 10 and "7" (55) gives 55 - 48 =
// 7. Other characters can fall outside 0 to 15: "g" gives 16 and a space -16.
int HexValue(char character) {
    const unsigned char c = static_cast<unsigned char>(character);
    const int lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return lower > '9' ? lower - 87 : lower - 48;
}

size_t EscapeChars(char* buffer, size_t size, const char* source, size_t length, const char* unsafe,
                   char escape) {
    // The worst case escapes every character, plus the terminator.
    if (!buffer) return 2 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        const char c = source[i];
        // The escape character is escaped even when the set lacks it; otherwise UnescapeChars
        // would take it for the start of an escape.
        if (c == escape || InSet(unsafe, c)) {
            out.Escape(escape, c);
        } else {
            out.Put(c);
        }
    }
    return out.Finish();
}

size_t UnescapeChars(char* buffer, size_t size, const char* source, size_t length, char escape) {
    if (!buffer) return length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        // The character after the escape is copied without being examined, so a doubled escape
        // character gives one.
        if (source[i] == escape && i + 1 < length) ++i;
        out.Put(source[i]);
    }
    return out.Finish();
}

size_t EncodeWithEscape(char* buffer, size_t size, const char* source, size_t length, const char* unsafe,
                        char escape) {
    if (!buffer) return 3 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        const char c = source[i];
        // Escaping the escape character as well lets DecodeWithEscape restore the source.
        if (c == escape || InSet(unsafe, c)) {
            out.HexEscape(escape, static_cast<unsigned char>(c));
        } else {
            out.Put(c);
        }
    }
    return out.Finish();
}

size_t DecodeWithEscape(char* buffer, size_t size, const char* source, size_t length, char escape) {
    if (!buffer) return length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        // Both digits must lie inside the source: with "%" as escape, "%41" passes because 0 + 2 <
        // 3, while "%4" is copied as it stands. The digits themselves are not checked.
        if (source[i] == escape && i + 2 < length) {
            out.Put(static_cast<char>(HexByte(source[i + 1], source[i + 2])));
            i += 2;
        } else {
            out.Put(source[i]);
        }
    }
    return out.Finish();
}

const char* UnsafeFilenameCharacters() { return "\\/:*?\"<>|"; }

size_t PercentEncode(char* buffer, size_t size, const char* source, size_t length) {
    if (!buffer) return 3 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (PercentUnsafe(c)) {
            out.HexEscape('%', c);
        } else {
            out.Put(static_cast<char>(c));
        }
    }
    return out.Finish();
}

size_t PercentDecode(char* buffer, size_t size, const char* source, size_t length) {
    if (!buffer) return length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        // PercentEncode writes a space as "%20" and a plus as "%2b", so this rule does not disturb
        // its output.
        if (source[i] == '+') {
            out.Put(' ');
        } else if (source[i] == '%' && i + 2 < length) {
            out.Put(static_cast<char>(HexByte(source[i + 1], source[i + 2])));
            i += 2;
        } else {
            out.Put(source[i]);
        }
    }
    return out.Finish();
}

// The source comes first here, and there is no size query: the buffer must not be null unless the
// size is 0.
size_t FormEncode(const char* source, char* buffer, size_t size) {
    if (size == 0) return 0;
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    BoundedOutput out(buffer, size);
    for (const char* p = source; *p && !out.full(); ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            out.Put('+');
        } else if (FormKeeps(c)) {
            out.Put(static_cast<char>(c));
        } else {
            // A literal "+" also comes here and becomes "%2B", which keeps it apart from an
            // encoded space.
            const char unit[3] = {'%', kUpperHex[c >> 4], kUpperHex[c & 15]};
            out.Put(unit, 3);
        }
    }
    return out.Finish();
}

// Each step reads one or three characters and writes one, so the writing position never passes the
// reading position and strlen(source) + 1 bytes are enough.
size_t FormDecode(const char* source, char* buffer) {
    size_t used = 0;
    for (const char* p = source; *p; ++p) {
        if (*p == '+') {
            buffer[used++] = ' ';
        } else if (*p == '%') {
            // The first test fails on the terminator and stops the second, so a text ending in "%"
            // is not read past its end. "%41" gives "A", "%zz" gives "?zz".
            if (IsHexDigit(p[1]) && IsHexDigit(p[2])) {
                buffer[used++] = static_cast<char>(HexByte(p[1], p[2]));
                p += 2;
            } else {
                // The characters after it are read again as ordinary ones.
                buffer[used++] = '?';
            }
        } else {
            buffer[used++] = *p;
        }
    }
    buffer[used] = '\0';
    return used;
}

std::string FormEncodeText(const std::string& text) {
    std::string out(3 * text.size() + 3, '\0');
    // Encoding ends at the first zero byte in the text. The resize cuts the string to the written
    // length, which drops the terminator as well.
    out.resize(FormEncode(text.c_str(), out.data(), out.size()));
    return out;
}

std::string FormDecodeText(const std::string& text) {
    std::string out(text.size() + 1, '\0');
    out.resize(FormDecode(text.c_str(), out.data()));
    return out;
}

size_t XmlEscape(char* buffer, size_t size, const char* source, size_t length) {
    if (!buffer) return 6 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        if (const char* entity = XmlEntity(source[i], false)) {
            out.Put(entity, std::strlen(entity));
        } else {
            out.Put(source[i]);
        }
    }
    return out.Finish();
}

size_t XmlUnescape(char* buffer, size_t size, const char* source, size_t length) {
    // No reference is shorter than its character: even "&#9;" takes four bytes, the most one UTF-8
    // character needs.
    if (!buffer) return length + 1;
    if (size == 0) return 0;
    static constexpr struct {
        const char* name;
        char c;
    } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}, {"amp", '&'}};
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        if (source[i] != '&') {
            out.Put(source[i]);
            continue;
        }
        // The search covers the whole rest of the source, so a bare "&" pairs with any later
        // semicolon. In "a & b; c" the body is " b", which matches nothing, and the output ends
        // after "a ".
        const void* semicolon = std::memchr(source + i + 1, ';', length - i - 1);
        if (!semicolon) break;
        const char* body = source + i + 1;
        const size_t body_length = static_cast<size_t>(static_cast<const char*>(semicolon) - body);
        bool known = false;
        for (const auto& entity : kEntities) {
            if (body_length == std::strlen(entity.name) && std::memcmp(body, entity.name, body_length) == 0) {
                out.Put(entity.c);
                known = true;
                break;
            }
        }
        if (!known) {
            uint32_t code_point = 0;
            char utf8[4];
            size_t n = 0;
            if (body_length > 0 && body[0] == '#' && ParseNumericReference(body, body_length, &code_point)) {
                n = PutUtf8Char(utf8, sizeof utf8, code_point);
            }
            // n is still 0 for an unknown name, a malformed number or a value above U+10FFFF.
            if (n == 0 || !out.Put(utf8, n)) break;
        }
        // Moves to the semicolon, and the loop's own step passes it: "&lt;" at 0 has a body of 2,
        // so i becomes 3. Output is not read again, so "&amp;lt;" gives "&lt;".
        i += body_length + 1;
    }
    return out.Finish();
}

size_t HtmlEscape(char* buffer, size_t size, const char* source, size_t length) {
    // Six per source byte covers the numeric references too: an invalid byte gives at most
    // "&#255;", and a four-byte character at most "&#1114111;", 10 of the 24 allowed.
    if (!buffer) return 6 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (const char* entity = XmlEntity(source[i], true)) {
            out.Put(entity, std::strlen(entity));
        } else if (c > 127) {
            uint32_t code_point = c;
            const size_t used = GetUtf8Char(source + i, length - i, &code_point);
            if (used == 0) code_point = c;  // an invalid sequence counts as its lead byte
            char reference[16];
            const int n = std::snprintf(reference, sizeof reference, "&#%lu;",
                                        static_cast<unsigned long>(code_point));
            // The loop steps over one byte itself, so used - 1 remain: C3 A9 gives "&#233;" and
            // skips one more. When the reference does not fit, the output is full and the loop
            // ends.
            if (out.Put(reference, static_cast<size_t>(n)) && used > 1) i += used - 1;
        } else {
            out.Put(source[i]);
        }
    }
    return out.Finish();
}

size_t BytesToHex(char* buffer, size_t size, const char* source, size_t length) {
    if (!buffer) return 2 * length + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    for (size_t i = 0; i < length && !out.full(); ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        const char pair[2] = {HexDigit(c >> 4), HexDigit(c & 15)};
        // Put as a pair so that no byte is cut in half: a size of 4 leaves room for 3 digits and
        // yields one byte's two.
        out.Put(pair, 2);
    }
    return out.Finish();
}

size_t HexToBytes(char* buffer, size_t size, const char* source, size_t length) {
    if (!buffer) return length / 2 + 1;
    if (size == 0) return 0;
    BoundedOutput out(buffer, size);
    // Written as a sum because length - 1 would wrap for an empty source.
    for (size_t i = 0; i + 1 < length && !out.full(); i += 2) {
        out.Put(static_cast<char>(HexByte(source[i], source[i + 1])));
    }
    return out.Finish();
}

char FilenameSafeCharacter(char character) {
    const unsigned char c = static_cast<unsigned char>(character);
    // This works on bytes, so a three-byte UTF-8 character becomes three underscores when a name
    // is passed through one byte at a time.
    if (c < 32 || c > 127 || InSet(UnsafeFilenameCharacters(), character)) return '_';
    return character;
}

// A result of 0 leaves code_point as the caller set it.
size_t GetUtf8Char(const char* bytes, size_t length, uint32_t* code_point) {
    if (length == 0) return 0;
    // The platform's decoder rejects overlong forms (a filtered character in
    // disguise), surrogates and values above U+10FFFF as U+FFFD; only the
    // three bytes EF BF BD are that character itself.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t used = 0;
    const char32_t value = platform::DecodeUtf8(b, length, &used);
    if (value == platform::kReplacementCharacter && !(used == 3 && b[0] == 0xEF && b[1] == 0xBF && b[2] == 0xBD)) {
        return 0;
    }
    *code_point = value;
    return used;
}

size_t PutUtf8Char(char* buffer, size_t size, uint32_t code_point) {
    // This refuses the 0x110000 that ParseNumericReference holds for oversized values.
    if (code_point > 0x10FFFF) return 0;
    std::string utf8;
    platform::AppendUtf8(code_point, &utf8);
    if (size < utf8.size()) return 0;
    std::memcpy(buffer, utf8.data(), utf8.size());
    return utf8.size();
}

// Unlike Utf8ToWide, this does not keep malformed bytes, so such text does not survive the way
// there and back.
std::wstring Utf8ToUtf16(const std::string& utf8) { return platform::Utf8ToWideReplacing(utf8); }

std::string Utf16ToUtf8(const std::wstring& wide) { return platform::WideToUtf8Replacing(wide); }

// The limit is tested before the character is read, so a text without a terminator is read no
// further than the maximum.
size_t WideLength(const wchar_t* text, size_t maximum) {
    size_t n = 0;
    while (n < maximum && text[n] != L'\0') ++n;
    return n;
}

size_t WideCopyBounded(wchar_t* buffer, size_t size, const wchar_t* source, size_t count) {
    if (size == 0) return 0;
    // An explicit count is taken as given: the source must hold that many characters, up to size -
    // 1, and a terminator among them does not stop the copy. The search for SIZE_MAX is itself
    // limited to size - 1. The memcpy requires that source and buffer do not overlap.
    size_t n = count == SIZE_MAX ? WideLength(source, size - 1) : std::min(count, size - 1);
    std::memcpy(buffer, source, n * sizeof(wchar_t));
    buffer[n] = L'\0';
    return n;
}

size_t WideAppendBounded(wchar_t* buffer, size_t size, const wchar_t* source, size_t count) {
    const size_t current = WideLength(buffer, size);
    if (current >= size) return current;  // no terminator within the buffer: nothing to append to
    // At least one character of space is left here, so the terminator fits: a size of 8 with 5 in
    // use passes on 3, which takes two characters and the terminator.
    return current + WideCopyBounded(buffer + current, size - current, source, count);
}

}  // namespace netbase
