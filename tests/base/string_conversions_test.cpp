/*
 * Checks the conversions between wide text and UTF-8 or GBK, mostly through tables that hold both
 * forms of a text. Two ways of reading UTF-8 are set against each other. The platform reader puts
 * U+FFFD in place of malformed bytes and so loses them, while the base pair Utf8ToWide and
 * WideToUtf8 carries each such byte as a lone low surrogate and restores it. The tests need a
 * wchar_t of 32 bits, since they store code points above U+FFFF in one element.
 */
#include "base/string_conversions.h"

#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace netbase;
using namespace std::string_literals;

namespace {

struct Utf8Case {
    const char* what;
    // A std::string and not a pointer, because some cases contain a zero byte; their literals use
    // the s suffix to keep the full length.
    std::string utf8;
    std::wstring wide;
};

// Well-formed text: both directions agree.
const std::vector<Utf8Case> kRoundTrip = {
    {"empty", "", L""},
    {"ascii", "Hello, world", L"Hello, world"},
    {"embedded zero", "a\0b"s, L"a\0b"s},
    {"two-byte", "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
    {"chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xAD\x8C\xE8\xAF\x8D", L"中文歌词"},
    {"non-BMP", "\xF0\x9F\x8E\xB5 \xF0\xA0\x80\x80", L"\U0001F3B5 \U00020000"},
    {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    {"replacement character itself", "\xEF\xBF\xBD", L"\uFFFD"},
};

TEST(Strings, Utf8RoundTripTable) {
    for (const auto& c : kRoundTrip) {
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.what;
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
        EXPECT_TRUE(IsValidUtf8(c.utf8)) << c.what;
        // On well-formed text the replacing reader must agree with the byte-keeping one.
        EXPECT_EQ(platform::Utf8ToWideReplacing(c.utf8), c.wide) << c.what;
    }
}

// Malformed UTF-8 read as text to show: each maximal invalid part becomes one
// U+FFFD and what follows survives.
TEST(Strings, InvalidUtf8IsReplacedAndConversionGoesOn) {
    // The number of U+FFFD follows from where a sequence stops being possible. E4 B8 is a correct
    // start, so together it gives one. After E0 no 80 may come, so E0 80 AF gives three.
    const std::vector<Utf8Case> cases = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"invalid lead byte", "\xFF\xFE" "ok", L"\uFFFD\uFFFDok"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at end", "\xE4\xB8", L"\uFFFD"},
        {"truncated before ascii", "\xE4\xB8" "A\xE4\xB8\xAD", L"\uFFFDA中"},
        {"truncated four-byte", "\xF0\x9F\x8E" "x", L"\uFFFDx"},
        {"gbk bytes read as utf-8", "\xD6\xD0", L"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf8ToWideReplacing(c.utf8), c.wide) << c.what;
        EXPECT_FALSE(IsValidUtf8(c.utf8)) << c.what;
    }
}

// Builds the wide form of kept bytes: 0xD6 becomes 0xDCD6. It does not check its input; values
// below 0x80 have no such form, as the escaped ascii case further down shows.
std::wstring Escaped(std::initializer_list<unsigned char> bytes) {
    std::wstring out;
    for (unsigned char b : bytes) out.push_back(static_cast<wchar_t>(platform::kEscapedByteBase + b));
    return out;
}

// The base library's pair loses no byte: what is no UTF-8 (a GBK or Latin-1
// file name, a cut character) is held in the wide text and written back as it
// was, while well-formed text converts as it reads.
TEST(Strings, Utf8AndWideKeepEveryByte) {
    // A cut E4 B8 becomes two held bytes here, not one U+FFFD. An encoded surrogate is held byte
    // by byte too: decoded to U+D800, it would be written back as U+FFFD and its bytes lost.
    const std::vector<Utf8Case> cases = {
        {"empty", "", L""},
        {"embedded zero", "a\0b"s, L"a\0b"s},
        {"utf-8", "\xE6\xAD\x8C.mp3", L"歌.mp3"},
        {"gbk name", "\xD6\xD0\xCE\xC4.mp3", Escaped({0xD6, 0xD0, 0xCE, 0xC4}) + L".mp3"},
        {"gbk beside utf-8", "\xE6\xAD\x8C/\xB8\xE8", L"歌/" + Escaped({0xB8, 0xE8})},
        {"latin-1", "caf\xE9", L"caf" + Escaped({0xE9})},
        {"cut character", "a\xE4\xB8", L"a" + Escaped({0xE4, 0xB8})},
        {"encoded surrogate", "\xED\xA0\x80", Escaped({0xED, 0xA0, 0x80})},
        {"zero among escaped bytes", "\xFF\0\xFE"s, Escaped({0xFF}) + L"\0"s + Escaped({0xFE})},
        {"replacement character itself", "\xEF\xBF\xBD", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.what;
    }
}

// Lone surrogates that hold no byte are no text: they become U+FFFD, and the
// conversion goes on.
TEST(Strings, LoneSurrogatesBecomeReplacement) {
    // Only 0xDC80 to 0xDCFF stand for bytes, so 0xDC7F and 0xDD00 test both edges. 0xDBFF before
    // 0xDCB8 looks like a UTF-16 pair, but the held byte wins: the high half is replaced and B8 is
    // written.
    const std::vector<Utf8Case> cases = {
        {"high surrogate", "\xEF\xBF\xBDx", {static_cast<wchar_t>(0xD800), L'x'}},
        {"low surrogate below the bytes", "\xEF\xBF\xBD", {static_cast<wchar_t>(0xDC7F)}},
        {"low surrogate above the bytes", "a\xEF\xBF\xBD", {L'a', static_cast<wchar_t>(0xDD00)}},
        {"escaped ascii is no byte", "\xEF\xBF\xBD", {static_cast<wchar_t>(0xDC41)}},
        {"high then escaped byte", "\xEF\xBF\xBD\xB8", {static_cast<wchar_t>(0xDBFF), static_cast<wchar_t>(0xDCB8)}},
    };
    for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.what;
}

TEST(Strings, WideThatIsNoTextBecomesReplacement) {
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    // 0x110000 is one above the last code point. The "x" is added to the converted result, not to
    // the input.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))) + "x", "\xEF\xBF\xBDx");
    // A UTF-16 pair that arrived in a wide string is one character.
    const std::wstring pair = {static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFB5)};
    // 0x10000 + 0x3C * 0x400 + 0x3B5 = 0x1F3B5. The low half lies outside the range of held bytes,
    // so the two combine.
    EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x8E\xB5");
    const std::wstring reversed = {static_cast<wchar_t>(0xDFB5), static_cast<wchar_t>(0xD83C)};
    EXPECT_EQ(WideToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Strings, EveryCodePointSurvivesUtf8) {
    std::wstring all;
    // Surrogates are left out because they have no UTF-8 form; 1,112,063 characters remain.
    for (wchar_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
    // Compared inside EXPECT_TRUE so that a failure does not print both strings.
    EXPECT_TRUE(Utf8ToWide(WideToUtf8(all)) == all);
}

TEST(Strings, Utf8ToWideWithLengthZeroIsEmpty) {
    // The length decides, even though the pointer leads to more text.
    EXPECT_TRUE(Utf8ToWide(std::string_view("ignored", 0)).empty());
}

struct GbkCase {
    const char* what;
    std::wstring wide;
    std::string gbk;
};

TEST(Strings, GbkTable) {
    const std::vector<GbkCase> cases = {
        {"empty", L"", ""},
        {"ascii", L"abc", "abc"},
        {"zhong", L"中", "\xD6\xD0"},
        {"euro as in code page 936", L"€", "\x80"},
        {"lyrics line", L"[00:12.50]月亮代表我的心", "[00:12.50]\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4"},
        {"embedded zero", L"中\0文"s, "\xD6\xD0\0\xCE\xC4"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToGbk(c.wide), c.gbk) << c.what;
        EXPECT_EQ(GbkToWide(c.gbk), c.wide) << c.what;
    }
}

TEST(Strings, GbkReplacesWhatItCannotConvert) {
    // Characters GBK lacks become "?", and the rest still converts.
    EXPECT_EQ(WideToGbk(L"a\U0001F3B5中"), "a?\xD6\xD0");
    EXPECT_EQ(WideToGbk(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    // A lead byte without its trail byte, or a byte no GBK text holds.
    EXPECT_EQ(GbkToWide("\xD6"), L"\uFFFD");
    // The bad byte is replaced alone; the "a" after it must not be swallowed as its trail byte.
    EXPECT_EQ(GbkToWide("\xFF" "a\xD6\xD0"), L"\uFFFDa中");
    EXPECT_EQ(GbkToWide("\xD6\xD0\xD6"), L"中\uFFFD");
}

TEST(Strings, LongTextConvertsWhole) {
    std::wstring text;
    for (int i = 0; i < 10000; ++i) text += L"歌a\U0001F3B5";
    // Only the sizes can match here: each U+1F3B5 turns into "?", one character for one. The
    // 30,000 characters take 40,000 bytes in GBK and 80,000 in UTF-8.
    EXPECT_EQ(GbkToWide(WideToGbk(text)).size(), text.size());
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(Strings, ConcatWide) {
    EXPECT_EQ(ConcatWide(L"歌", L"词"), L"歌词");
    // A null second part counts as empty.
    EXPECT_EQ(ConcatWide(L"a", nullptr), L"a");
    EXPECT_EQ(ConcatWide(L"", L""), L"");
}

}  // namespace
