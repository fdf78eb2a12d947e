/*
 * Drives the text encoders and decoders, most of them through one call shape: destination, its
 * size, source, source length, with the number of characters written as the result. They share a
 * contract: output is terminated inside the given size, a unit that does not fit is left out whole
 * and ends the output, and size zero writes nothing. A null destination asks for the size needed
 * instead. ApplyToText turns such a routine into a call from string to string. The remaining cases
 * cover form coding, single UTF-8 characters and bounded wide copies.
 */
#include "base/string_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace netbase;
using namespace std::string_literals;

namespace {

using Routine = std::function<size_t(char*, size_t, const char*, size_t)>;

// The lambdas fix the extra arguments of the general routines, so that these fit the same table as
// PercentEncode and the others.
const Routine kEscapeChars = [](char* b, size_t s, const char* src, size_t n) {
    return EscapeChars(b, s, src, n, "\"'", '\\');
};
const Routine kUnescapeChars = [](char* b, size_t s, const char* src, size_t n) {
    return UnescapeChars(b, s, src, n, '\\');
};
// The percent sign is encoded as well, as "%25"; left alone, a name that already contains "%2f"
// would decode to something else.
const Routine kEncodeFileName = [](char* b, size_t s, const char* src, size_t n) {
    return EncodeWithEscape(b, s, src, n, UnsafeFilenameCharacters(), '%');
};
const Routine kDecodeFileName = [](char* b, size_t s, const char* src, size_t n) {
    return DecodeWithEscape(b, s, src, n, '%');
};

struct BufferCase {
    const char* what;
    Routine routine;
    std::string source;
    size_t size;  // destination size
    std::string expected;
};

// Each case runs with the destination size given; the result must be the
// expected text, terminated, and its length returned.
const std::vector<BufferCase> kBufferCases = {
    {"escape: quotes and the escape itself", kEscapeChars, "say \"hi\" \\ 'x'", 64,
     "say \\\"hi\\\" \\\\ \\'x\\'"},
    {"escape: a pair that does not fit ends the output", kEscapeChars, "ab\"c", 4, "ab"},
    {"unescape: pairs and a final lone escape", kUnescapeChars, "a\\\"b\\\\c\\", 64, "a\"b\\c\\"},
    {"file name encode", kEncodeFileName, "a/b:c%", 64, "a%2fb%3ac%25"},
    {"file name encode: all nine", kEncodeFileName, "\\/:*?\"<>|", 64, "%5c%2f%3a%2a%3f%22%3c%3e%7c"},
    {"file name encode: escape cut", kEncodeFileName, "ab/c", 5, "ab"},
    {"file name encode: escape just fits", kEncodeFileName, "ab/c", 6, "ab%2f"},
    {"file name decode", kDecodeFileName, "a%2fb%3ac%25", 64, "a/b:c%"},
    {"file name decode: short escape copied", kDecodeFileName, "ab%2", 64, "ab%2"},
    {"percent encode", PercentEncode, "a b/\xE4\xB8\xAD?x=1&y#\x01\x7F~", 64,
     "a%20b%2f\xE4\xB8\xAD%3fx%3d1%26y%23%01%7f~"},
    {"percent encode: every listed delimiter", PercentEncode, "#$%&+,/:;<=>?@[\\]^`{|}", 128,
     "%23%24%25%26%2b%2c%2f%3a%3b%3c%3d%3e%3f%40%5b%5c%5d%5e%60%7b%7c%7d"},
    {"percent encode: escape cut", PercentEncode, "a b", 4, "a"},
    {"percent decode", PercentDecode, "a+b%2Fc%e4%b8%ad", 64, "a b/c\xE4\xB8\xAD"},
    {"percent decode: trailing percent", PercentDecode, "ab%4", 64, "ab%4"},
    {"xml escape", XmlEscape, "<a href=\"x\">'&'</a>\xE4\xB8\xAD", 128,
     "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;\xE4\xB8\xAD"},
    {"xml escape: entity cut", XmlEscape, "a&b", 5, "a"},
    {"xml unescape", XmlUnescape, "&lt;&gt;&apos;&quot;&amp;x&#65;&#x4e2d;&#X1F3B5;", 64,
     "<>'\"&xA\xE4\xB8\xAD\xF0\x9F\x8E\xB5"},
    {"xml unescape: unknown entity stops", XmlUnescape, "before&nbsp;after", 64, "before"},
    {"xml unescape: no semicolon stops", XmlUnescape, "a&lt b", 64, "a"},
    {"xml unescape: reference above U+10FFFF stops", XmlUnescape, "a&#1114112;b", 64, "a"},
    {"xml unescape: huge reference does not wrap", XmlUnescape, "a&#99999999999999999999;b", 64, "a"},
    {"xml unescape: empty reference stops", XmlUnescape, "a&#;b", 64, "a"},
    {"xml unescape: reference that does not fit", XmlUnescape, "a&#x4e2d;", 3, "a"},
    {"html escape", HtmlEscape, "'<\xE4\xB8\xAD>\xC3\xA9", 64, "&#39;&lt;&#20013;&gt;&#233;"},
    {"html escape: invalid byte as its value", HtmlEscape, "a\xFF" "b\xE4\xB8", 64, "a&#255;b&#228;&#184;"},
    {"html escape: overlong form is no character", HtmlEscape, "\xC0\xAF", 64, "&#192;&#175;"},
    {"bytes to hex", BytesToHex, "\x01\xAB\xFF" "z", 64, "01abff7a"},
    {"bytes to hex: whole bytes only", BytesToHex, "\x01\xAB\xFF", 6, "01ab"},
    {"hex to bytes: odd digit ignored", HexToBytes, "41Ab7", 64, "A\xAB"},
};

// HtmlEscape writes characters above ASCII as decimal references, so E4 B8 AD becomes "&#20013;".
// Bytes that form no character are written by value instead: a cut E4 B8 gives "&#228;&#184;".
TEST(StringEncoding, BufferRoutineTable) {
    // Malformed input is not treated alike. The percent and file name decoders copy a short escape
    // such as "%4" through, while XmlUnescape stops and keeps what it had, so "before&nbsp;after"
    // gives "before".
    for (const auto& c : kBufferCases) {
        // Filled with a marker, so that the zero found below must have been written by the
        // routine.
        std::vector<char> buffer(c.size, '#');
        // "ab/c" shows the limit: "ab%2f" and its terminator need 6 characters. Size 6 gives just
        // that, and size 5 falls back to "ab" without part of the escape.
        const size_t written = c.routine(buffer.data(), buffer.size(), c.source.data(), c.source.size());
        EXPECT_EQ(written, c.expected.size()) << c.what;
        // The min keeps this comparison inside the buffer when a routine returns too large a
        // count.
        EXPECT_EQ(std::string(buffer.data(), std::min(written, buffer.size())), c.expected) << c.what;
        // Must stop the test when it fails, since the next line uses the count as an index.
        ASSERT_LT(written, buffer.size()) << c.what;
        EXPECT_EQ(buffer[written], '\0') << c.what;
    }
}

TEST(StringEncoding, SizeOneGetsOnlyTheTerminatorAndSizeZeroNothing) {
    const std::vector<Routine> routines = {kEscapeChars, kUnescapeChars, kEncodeFileName, kDecodeFileName,
                                           PercentEncode, PercentDecode, XmlEscape, XmlUnescape,
                                           HtmlEscape,    BytesToHex,    HexToBytes};
    for (size_t i = 0; i < routines.size(); ++i) {
        char one[1] = {'#'};
        EXPECT_EQ(routines[i](one, 1, "ab<%20", 6), 0u) << i;
        EXPECT_EQ(one[0], '\0') << i;
        char none[1] = {'#'};
        // The pointer is not null, so size zero means "write nothing" here and is no question
        // about the size needed.
        EXPECT_EQ(routines[i](none, 0, "ab<%20", 6), 0u) << i;
        EXPECT_EQ(none[0], '#') << i;
    }
    char one[1] = {'#'};
    // FormEncode takes its source first and no source length, so it cannot join the table.
    EXPECT_EQ(FormEncode("a b", one, 1), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST(StringEncoding, NullDestinationGivesTheSizeNeeded) {
    // The answer is an upper bound, not the exact length: 3 characters at up to 3 each, plus the
    // terminator, make 10, although "abc" itself needs 4.
    EXPECT_EQ(PercentEncode(nullptr, 0, "abc", 3), 10u);
    EXPECT_EQ(PercentDecode(nullptr, 0, "abc", 3), 4u);
    // Every routine's answer is enough for its worst case.
    const std::string worst = "\"&'<>\xE4\xB8\xAD\xFF/:%";
    EXPECT_EQ(ApplyToText(worst, HtmlEscape), "&quot;&amp;&#39;&lt;&gt;&#20013;&#255;/:%");
    EXPECT_EQ(ApplyToText(worst, kEncodeFileName), "%22&'%3c%3e\xE4\xB8\xAD\xFF%2f%3a%25");
}

TEST(StringEncoding, ApplyToTextHandlesLongInputOnTheHeap) {
    // Its escaped form is more than a thread's stack holds.
    const std::string big(4 << 20, ' ');
    const std::string encoded = ApplyToText(big, PercentEncode);
    // 4,194,304 spaces become "%20" each, 12,582,912 characters in all.
    EXPECT_EQ(encoded.size(), 3 * big.size());
    EXPECT_EQ(encoded.substr(0, 6), "%20%20");
    EXPECT_EQ(ApplyToText(encoded, PercentDecode), big);
    EXPECT_EQ(FormDecodeText(FormEncodeText(big)), big);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(big)), big);
}

TEST(StringEncoding, FormCodecs) {
    struct Case {
        std::string plain, encoded;
    };
    // Form coding writes a space as "+" and uses upper-case hex digits, unlike PercentEncode,
    // which gives "%20" and "%2f".
    const std::vector<Case> round_trips = {
        {"", ""},
        {"a b/c", "a+b%2Fc"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"\xE4\xB8\xAD=&?", "%E4%B8%AD%3D%26%3F"},
    };
    for (const auto& c : round_trips) {
        EXPECT_EQ(FormEncodeText(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(FormDecodeText(c.encoded), c.plain) << c.encoded;
    }
    // These run in one direction because the damage cannot be undone: a percent sign without two
    // hex digits becomes "?", and the characters after it are kept. Mixed case as in "%aB" is
    // accepted.
    const std::vector<Case> decodes = {
        {"100?5", "100%5"},  // a percent sign and one digit at the end
        {"?zzy", "%zzy"},    // not hexadecimal: the characters are read again
        {"a b\xAB", "a+b%aB"},
        {"?", "%"},
    };
    for (const auto& c : decodes) EXPECT_EQ(FormDecodeText(c.encoded), c.plain) << c.encoded;

    char small[5];
    EXPECT_EQ(FormEncode("ab/c", small, sizeof small), 2u);  // %2F does not fit after "ab"
    EXPECT_STREQ(small, "ab");
}

TEST(StringEncoding, HexDigits) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(10), 'a');
    EXPECT_EQ(HexDigit(15), 'f');
    EXPECT_EQ(HexDigit(16), '!');
    EXPECT_EQ(HexValue('7'), 7);
    EXPECT_EQ(HexValue('b'), 11);
    EXPECT_EQ(HexValue('F'), 15);
    // The letter formula simply runs on to 16, which no longer fits in four bits, so callers must
    // check that they have a hex digit first.
    EXPECT_EQ(HexValue('g'), 16);  // unchecked
}

TEST(StringEncoding, FilenameSafeCharacter) {
    const std::string in = "a Z~\x7F\"*/:<>?\\|\x01\x80\xE4";
    std::string out;
    // Works on single bytes: nine reserved characters, the control byte 01 and the two bytes from
    // 80 up make the twelve underscores. A multi-byte UTF-8 character would thus give one for each
    // byte.
    for (char c : in) out += FilenameSafeCharacter(c);
    EXPECT_EQ(out, "a Z~\x7F" + std::string(12, '_'));
}

TEST(StringEncoding, GetUtf8CharTable) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t used;
        uint32_t code_point;
    };
    // A count of 0 means refused. Overlong forms must be among these, since C0 AF would otherwise
    // read as a second spelling of "/".
    const std::vector<Case> cases = {
        {"ascii", "A", 1, 0x41},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"three bytes", "\xE4\xB8\xAD", 3, 0x4E2D},
        {"four bytes", "\xF0\x9F\x8E\xB5", 4, 0x1F3B5},
        {"highest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"cut short", "\xE4\xB8", 0, 0},
        {"not a continuation byte", "\xE4" "A\xAD", 0, 0},
        {"stray continuation byte", "\x80", 0, 0},
        {"invalid lead byte", "\xF8\x88\x80\x80\x80", 0, 0},
        {"overlong slash", "\xC0\xAF", 0, 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(GetUtf8Char(c.bytes.data(), c.bytes.size(), &cp), c.used) << c.what;
        // After a refusal the code point is not looked at; only the count matters then.
        if (c.used) {
            EXPECT_EQ(cp, c.code_point) << c.what;
        }
    }
}

TEST(StringEncoding, PutUtf8CharTable) {
    struct Case {
        uint32_t code_point;
        size_t size;
        std::string expected;  // empty: refused
    };
    // The sizes leave no room for a terminator: U+07FF fits exactly into 2 bytes and U+0800, the
    // first that needs three, into 3.
    const std::vector<Case> cases = {
        {0x41, 4, "A"},
        {0x7FF, 2, "\xDF\xBF"},
        {0x800, 3, "\xE0\xA0\x80"},
        {0x4E2D, 2, ""},  // destination too small
        {0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
        {0x110000, 4, ""},
        {0x1FFFFF, 4, ""},
    };
    for (const auto& c : cases) {
        char buffer[8] = {};
        const size_t n = PutUtf8Char(buffer, c.size, c.code_point);
        EXPECT_EQ(std::string(buffer, n), c.expected) << std::hex << c.code_point;
    }
}

TEST(StringEncoding, Utf16ConversionsAreTheLibraryConverter) {
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD\xE6\x96\x87"), L"中文");
    // Malformed bytes become U+FFFD here and are not kept. The literal is split because "\xAFb"
    // would be read as one longer hex escape.
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF" "b"), L"a\uFFFD\uFFFDb");
    EXPECT_EQ(Utf16ToUtf8(L"\U0001F3B5x"), "\xF0\x9F\x8E\xB5x");
    EXPECT_EQ(Utf8ToUtf16("a\0b"s), L"a\0b"s);
}

TEST(StringEncoding, BoundedWideCopies) {
    wchar_t buffer[6];
    EXPECT_EQ(WideCopyBounded(buffer, 6, L"abc"), 3u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // The size counts the whole buffer with its terminator: 3 present + 2 added + 1 = 6. The
    // result is the new total length, not the number added.
    EXPECT_EQ(WideAppendBounded(buffer, 6, L"defgh"), 5u);  // room for two more
    EXPECT_EQ(std::wstring(buffer), L"abcde");
    // The fourth argument limits how many characters are taken from the source.
    EXPECT_EQ(WideCopyBounded(buffer, 6, L"abcdef", 2), 2u);
    EXPECT_EQ(std::wstring(buffer), L"ab");
    EXPECT_EQ(WideAppendBounded(buffer, 6, L"xyz", 1), 3u);
    EXPECT_EQ(std::wstring(buffer), L"abx");
    EXPECT_EQ(WideCopyBounded(buffer, 1, L"abc"), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(WideCopyBounded(buffer, 0, L"abc"), 0u);
    // The limit also bounds the search for the terminator, so the answer is at most 4.
    EXPECT_EQ(WideLength(L"abcdef", 4), 4u);
    EXPECT_EQ(WideLength(L"ab", 4), 2u);
    wchar_t full[3] = {L'a', L'b', L'c'};  // no terminator: nothing to append to
    // With no terminator within the 3 elements, the size comes back and the buffer stays as it
    // was.
    EXPECT_EQ(WideAppendBounded(full, 3, L"d"), 3u);
    EXPECT_EQ(full[2], L'c');
}

}  // namespace
