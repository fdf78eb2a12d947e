#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace platform {

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of the input; whenever iconv meets something it cannot
    // convert, `skip` input bytes are dropped and `replace` writes what
    // stands for them.
    std::string Run(std::string_view in, size_t skip,
                    const std::function<void(std::string_view skipped, std::string* out)>& replace) {
        std::string out(in.size() * 2 + 16, '\0');
        size_t used = 0;
        char* src = const_cast<char*>(in.data());
        size_t in_left = in.size();
        while (in_left > 0) {
            char* dst = out.data() + used;
            size_t out_left = out.size() - used;
            const size_t r = iconv(cd_, &src, &in_left, &dst, &out_left);
            used = out.size() - out_left;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            const size_t n = std::min(skip, in_left);
            out.resize(used);
            replace(std::string_view(src, n), &out);
            src += n;
            in_left -= n;
            used = out.size();
            out.resize(std::max(out.size(), used + in_left * 2 + 16));
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

void AppendUtf16Le(char16_t unit, std::string* out) {
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
}

// One code point as UTF-16LE: a surrogate pair above the basic plane.
void AppendCodePointUtf16Le(char32_t cp, std::string* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        AppendUtf16Le(static_cast<char16_t>(0xD800 + (cp >> 10)), out);
        AppendUtf16Le(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), out);
    } else {
        AppendUtf16Le(static_cast<char16_t>(cp), out);
    }
}

}  // namespace

char32_t DecodeUtf8(const unsigned char* bytes, size_t length, size_t* pos) {
    const unsigned char lead = bytes[(*pos)++];
    if (lead < 0x80) return lead;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return kReplacementCharacter;
    }
    char32_t cp = lead & (0x3F >> need);
    for (int k = 0; k < need; ++k) {
        if (*pos >= length || bytes[*pos] < lo || bytes[*pos] > hi) return kReplacementCharacter;
        cp = (cp << 6) | (bytes[(*pos)++] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

void AppendUtf8(char32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::wstring Utf8ToWideReplacing(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t pos = 0;
    while (pos < utf8.size()) out.push_back(static_cast<wchar_t>(DecodeUtf8(bytes, utf8.size(), &pos)));
    return out;
}

std::string WideToUtf8Replacing(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char32_t>(wide[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
        AppendUtf8(cp, &out);
    }
    return out;
}

namespace {

// Whether the code point DecodeUtf8 read from bytes[start, end) is what the
// bytes say: a U+FFFD is so only when it was written (EF BF BD), not when
// it stands for a malformed part.
bool DecodedWhole(char32_t cp, const unsigned char* bytes, size_t start, size_t end) {
    return cp != kReplacementCharacter ||
           (end - start == 3 && bytes[start] == 0xEF && bytes[start + 1] == 0xBF && bytes[start + 2] == 0xBD);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        const char32_t cp = DecodeUtf8(p, bytes.size(), &pos);
        if (!DecodedWhole(cp, p, start, pos)) return false;
    }
    return true;
}

std::string Utf16LeToUtf8(const uint8_t* data, size_t length) {
    std::string out;
    const size_t units = length / 2;
    for (size_t i = 0; i < units; ++i) {
        char32_t u = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = kReplacementCharacter;
        AppendUtf8(u, &out);
    }
    return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = DecodeUtf8(bytes, utf8.size(), &pos);
        if (cp == 0) break;
        AppendCodePointUtf16Le(cp, &out);
    }
    AppendUtf16Le(0, &out);
    return out;
}

namespace {

std::string_view Bytes(std::wstring_view wide) {
    return std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

void AppendWide(char32_t code_point, std::string* out) {
    const auto c = static_cast<wchar_t>(code_point);
    out->append(reinterpret_cast<const char*>(&c), sizeof c);
}

std::wstring WideOf(const std::string& bytes) {
    std::wstring result(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy_n(bytes.data(), result.size() * sizeof(wchar_t), reinterpret_cast<char*>(result.data()));
    return result;
}

// GBK to wide text; each byte GBK cannot place becomes `invalid(byte)`.
std::wstring DecodeGbk(std::string_view gbk, char32_t (*invalid)(unsigned char)) {
    Iconv cd("WCHAR_T", "CP936");
    if (!cd.ok()) {
        std::wstring out;
        for (char c : gbk) {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back(static_cast<wchar_t>(byte < 0x80 ? byte : invalid(byte)));
        }
        return out;
    }
    return WideOf(cd.Run(gbk, 1, [invalid](std::string_view skipped, std::string* out) {
        AppendWide(invalid(static_cast<unsigned char>(skipped[0])), out);
    }));
}

char32_t Replaced(unsigned char) { return kReplacementCharacter; }
char32_t AsLatin1(unsigned char byte) { return byte; }

bool IsEscapedByte(char32_t cp) { return cp >= kEscapedByteBase + 0x80 && cp <= kEscapedByteBase + 0xFF; }

}  // namespace

std::string WideToGbk(std::wstring_view wide) {
    Iconv cd("CP936", "WCHAR_T");
    if (!cd.ok()) {
        std::string out;
        for (wchar_t c : wide) out.push_back(static_cast<char32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    return cd.Run(Bytes(wide), sizeof(wchar_t), [](std::string_view, std::string* out) { out->push_back('?'); });
}

std::wstring GbkToWide(std::string_view gbk) { return DecodeGbk(gbk, Replaced); }

std::string LegacyTextToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return WideToUtf8Replacing(DecodeGbk(bytes, AsLatin1));
}

std::string Utf8ToLegacyText(std::string_view utf8) {
    const std::wstring wide = Utf8ToWideReplacing(utf8);
    Iconv cd("CP936", "WCHAR_T");
    if (!cd.ok()) return std::string(utf8);
    bool complete = true;
    std::string gbk = cd.Run(Bytes(wide), sizeof(wchar_t), [&complete](std::string_view, std::string*) {
        complete = false;
    });
    // Read back as UTF-8 it would be another text; kept as UTF-8 instead.
    if (!complete || (IsValidUtf8(gbk) && gbk != utf8)) return std::string(utf8);
    return gbk;
}

std::wstring Utf8ToWideLossless(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        const char32_t cp = DecodeUtf8(p, bytes.size(), &pos);
        if (DecodedWhole(cp, p, start, pos)) {
            out.push_back(static_cast<wchar_t>(cp));
            continue;
        }
        // Every byte of the malformed part: each is 0x80 or above.
        for (size_t i = start; i < pos; ++i) out.push_back(static_cast<wchar_t>(kEscapedByteBase + p[i]));
    }
    return out;
}

std::string WideToUtf8Lossless(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    size_t start = 0;
    for (size_t i = 0; i <= wide.size(); ++i) {
        if (i < wide.size() && !IsEscapedByte(static_cast<char32_t>(wide[i]))) continue;
        out += WideToUtf8Replacing(wide.substr(start, i - start));
        if (i < wide.size()) out.push_back(static_cast<char>(static_cast<char32_t>(wide[i]) - kEscapedByteBase));
        start = i + 1;
    }
    return out;
}

namespace {

bool HasEscapedByte(std::wstring_view wide) {
    return std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return IsEscapedByte(static_cast<char32_t>(c)); });
}

// The bytes read as GBK, when every one of them belongs to a GBK character.
std::optional<std::wstring> WholeGbk(std::string_view bytes) {
    Iconv cd("WCHAR_T", "CP936");
    if (!cd.ok()) return std::nullopt;
    bool whole = true;
    std::string wide = cd.Run(bytes, 1, [&whole](std::string_view, std::string*) { whole = false; });
    if (!whole) return std::nullopt;
    return WideOf(wide);
}

// Piece by piece, for a name that is neither UTF-8 nor GBK as a whole: its
// well-formed UTF-8 characters as they are, each run of other bytes read as
// legacy text.
std::wstring PiecesForDisplay(std::wstring_view wide) {
    std::wstring out;
    size_t start = 0;
    while (start < wide.size()) {
        size_t end = start;
        while (end < wide.size() && !IsEscapedByte(static_cast<char32_t>(wide[end]))) ++end;
        out.append(wide.substr(start, end - start));
        start = end;
        // A run of escaped bytes with the ASCII around them, read as one
        // legacy text: a GBK character may pair an escaped lead byte with a
        // plain ASCII trail byte, and ASCII alone reads as itself.
        while (end < wide.size() && (IsEscapedByte(static_cast<char32_t>(wide[end])) || wide[end] < 0x80)) ++end;
        out += Utf8ToWideReplacing(LegacyTextToUtf8(WideToUtf8Lossless(wide.substr(start, end - start))));
        start = end;
    }
    return out;
}

// One name (no "/" in it), its encoding decided for all of it: a GBK name
// may hold byte pairs that are also UTF-8, which read alone would mix the two.
std::wstring NameForDisplay(std::wstring_view name) {
    if (!HasEscapedByte(name)) return std::wstring(name);
    if (std::optional<std::wstring> gbk = WholeGbk(WideToUtf8Lossless(name))) return *gbk;
    return PiecesForDisplay(name);
}

}  // namespace

std::wstring LosslessNameForDisplay(std::wstring_view wide) {
    // Every folder of a path may come from another system, so each is
    // decided apart; "/" is never part of a GBK character.
    std::wstring out;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(wide.find(L'/', start), wide.size());
        out += NameForDisplay(wide.substr(start, end - start));
        if (end == wide.size()) return out;
        out.push_back(L'/');
        start = end + 1;
    }
}

std::wstring LegacyNameToWide(std::string_view bytes) {
    // UTF-8, the usual case, is decoded once: list files hold many thousands
    // of fields.
    std::wstring wide = Utf8ToWideLossless(bytes);
    if (!HasEscapedByte(wide)) return wide;
    return LosslessNameForDisplay(wide);
}

std::string WideToUtf16Le(std::wstring_view wide) {
    std::string out;
    for (wchar_t c : wide) {
        char32_t cp = static_cast<char32_t>(c);
        if (cp == 0) break;
        if (cp > 0x10FFFF) cp = kReplacementCharacter;
        AppendCodePointUtf16Le(cp, &out);
    }
    AppendUtf16Le(0, &out);
    return out;
}

std::wstring Utf16LeToWide(const uint8_t* data, size_t length) {
    std::wstring out;
    const size_t units = length / 2;
    auto unit = [data](size_t i) { return static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8); };
    for (size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00)));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

}  // namespace platform
