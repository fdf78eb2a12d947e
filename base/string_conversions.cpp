#include "base/string_conversions.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace netbase {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

// Decodes one sequence at `bytes[*pos]`, advancing *pos. A malformed sequence
// yields U+FFFD and consumes its lead byte plus the continuation bytes that
// were still valid (the "maximal subpart"), so the next character survives.
char32_t DecodeOne(const unsigned char* bytes, size_t length, size_t* pos) {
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
        return kReplacement;
    }
    char32_t cp = lead & (0x3F >> need);
    for (int k = 0; k < need; ++k) {
        if (*pos >= length || bytes[*pos] < lo || bytes[*pos] > hi) return kReplacement;
        cp = (cp << 6) | (bytes[(*pos)++] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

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
    // convert, `skip` input bytes are dropped and `replacement` is written.
    std::vector<char> Run(const char* in, size_t in_left, size_t skip, const char* replacement,
                          size_t replacement_size) {
        std::vector<char> out(in_left * 2 + 16);
        size_t used = 0;
        char* src = const_cast<char*>(in);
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
            src += n;
            in_left -= n;
            out.resize(std::max(out.size(), used + replacement_size));
            std::copy(replacement, replacement + replacement_size, out.data() + used);
            used += replacement_size;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string WideToUtf8(const std::wstring& wide) {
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
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
        AppendUtf8(cp, &out);
    }
    return out;
}

bool Utf8ToWide(const char* utf8, size_t length, std::wstring* out) {
    std::wstring result;
    result.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    size_t pos = 0;
    while (pos < length) result.push_back(static_cast<wchar_t>(DecodeOne(bytes, length, &pos)));
    out->swap(result);
    return true;
}

bool Utf8StringToWide(const std::string& utf8, std::wstring* out) {
    return Utf8ToWide(utf8.data(), utf8.size(), out);
}

std::string WideToAnsi(const std::wstring& wide) { return WideToUtf8(wide); }

std::wstring AnsiToWide(const std::string& ansi) {
    std::wstring out;
    Utf8StringToWide(ansi, &out);
    return out;
}

std::string WideToGbk(const std::wstring& wide) {
    Iconv cd("CP936", "WCHAR_T");
    if (!cd.ok()) {
        std::string out;
        for (wchar_t c : wide) out.push_back(static_cast<char32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    const std::vector<char> out = cd.Run(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t),
                                         sizeof(wchar_t), "?", 1);
    return std::string(out.begin(), out.end());
}

std::wstring GbkToWide(const std::string& gbk) {
    Iconv cd("WCHAR_T", "CP936");
    if (!cd.ok()) {
        std::wstring out;
        for (char c : gbk) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : static_cast<wchar_t>(kReplacement));
        return out;
    }
    const wchar_t replacement = static_cast<wchar_t>(kReplacement);
    const std::vector<char> out =
        cd.Run(gbk.data(), gbk.size(), 1, reinterpret_cast<const char*>(&replacement), sizeof(wchar_t));
    std::wstring result(out.size() / sizeof(wchar_t), L'\0');
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(result.size() * sizeof(wchar_t)),
              reinterpret_cast<char*>(result.data()));
    return result;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        if (DecodeOne(p, bytes.size(), &pos) == kReplacement) {
            // U+FFFD itself is well-formed: EF BF BD.
            if (pos - start != 3 || p[start] != 0xEF || p[start + 1] != 0xBF || p[start + 2] != 0xBD) return false;
        }
    }
    return true;
}

std::wstring ConcatWide(const std::wstring& first, const wchar_t* second) {
    std::wstring out = first;
    if (second) out += second;
    return out;
}

}  // namespace netbase
