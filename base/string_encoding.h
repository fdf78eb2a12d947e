// Escaping and unescaping of narrow text (a chosen escape character, URLs,
// forms, XML, HTML), hexadecimal text, single UTF-8 characters and bounded
// wide copies.
//
// The buffer routines share one contract: (destination, size in bytes,
// source, source length). They write at most size - 1 characters, end the
// destination with a zero byte whenever size is not zero, never split an
// escape (an escape that does not fit ends the output before it) and return
// the number of characters written (0 for a size of 0). With a null
// destination they return the size a destination needs for that source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netbase {

// "0123456789abcdef"[value], "!" for values above 15.
char HexDigit(unsigned value);
// The value of a hexadecimal digit. Unchecked: any character gives a number.
int HexValue(char character);

// Writes the escape character before every source character that is the
// escape character or in `unsafe`.
size_t EscapeChars(char* buffer, size_t size, const char* source, size_t length, const char* unsafe,
                   char escape);
// The escape character and the character after it give that character; a
// final lone escape character is copied.
size_t UnescapeChars(char* buffer, size_t size, const char* source, size_t length, char escape);
// Every byte that is the escape character or in `unsafe` becomes the escape
// character and two lower-case hexadecimal digits.
size_t EncodeWithEscape(char* buffer, size_t size, const char* source, size_t length, const char* unsafe,
                        char escape);
// The escape character followed by at least two more characters becomes the
// byte of those two digits; everything else is copied.
size_t DecodeWithEscape(char* buffer, size_t size, const char* source, size_t length, char escape);
// The nine characters Windows file names cannot hold: \ / : * ? " < > |
const char* UnsafeFilenameCharacters();

// URL escaping: controls, space, DEL and the URL delimiters become "%xx";
// bytes above 127 stay as they are.
size_t PercentEncode(char* buffer, size_t size, const char* source, size_t length);
// "+" gives a space, "%" and two characters their byte.
size_t PercentDecode(char* buffer, size_t size, const char* source, size_t length);

// Form encoding of a zero-terminated text: space as "+", letters, digits and
// -_.!~*'() as they are, every other byte "%XX" (upper case).
size_t FormEncode(const char* source, char* buffer, size_t size);
// Form decoding of a zero-terminated text into `buffer`, which must hold
// strlen(source) + 1 bytes. A "%" without two hexadecimal digits after it
// gives "?". Returns the length written.
size_t FormDecode(const char* source, char* buffer);
std::string FormEncodeText(const std::string& text);
std::string FormDecodeText(const std::string& text);

// The five XML entities.
size_t XmlEscape(char* buffer, size_t size, const char* source, size_t length);
// The five entities and numeric references (decimal or "x" hexadecimal) as
// UTF-8; any other "&" sequence, or a reference that does not fit, ends the
// output there.
size_t XmlUnescape(char* buffer, size_t size, const char* source, size_t length);
// Like XmlEscape with "&#39;" for the apostrophe, and every non-ASCII UTF-8
// character (or invalid byte) as a decimal reference.
size_t HtmlEscape(char* buffer, size_t size, const char* source, size_t length);

// Two lower-case digits per byte, at most (size - 1) / 2 bytes.
size_t BytesToHex(char* buffer, size_t size, const char* source, size_t length);
// Pairs of digits to bytes; a final odd digit is ignored.
size_t HexToBytes(char* buffer, size_t size, const char* source, size_t length);

// The character itself when a file name may hold it, else "_".
char FilenameSafeCharacter(char character);

// Runs a buffer routine (destination, size, source, length) over a whole
// string: the null-destination call sizes a heap buffer for the real one.
template <typename Routine>
std::string ApplyToText(const std::string& text, Routine&& routine) {
    const size_t needed = routine(nullptr, 0, text.data(), text.size());
    std::string out(needed, '\0');
    const size_t written = routine(out.data(), out.size(), text.data(), text.size());
    out.resize(written);
    return out;
}

// Decodes the UTF-8 character at `bytes`: the number of bytes it takes (1 to
// 4), or 0 for a sequence that is cut short, malformed, overlong, a surrogate
// or above U+10FFFF.
size_t GetUtf8Char(const char* bytes, size_t length, uint32_t* code_point);
// Writes the UTF-8 form of a code point up to U+10FFFF; 0 when the code point
// is larger or the destination too small. Writes no terminator.
size_t PutUtf8Char(char* buffer, size_t size, uint32_t code_point);

// Whole-string conversions between UTF-8 and the program's wide text. The
// base library's one converter does the work; invalid input becomes U+FFFD.
std::wstring Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::wstring& wide);

// Characters before the terminator, at most `maximum`.
size_t WideLength(const wchar_t* text, size_t maximum);
// Copies `count` characters (SIZE_MAX: up to the terminator), at most
// size - 1, and terminates; the count copied.
size_t WideCopyBounded(wchar_t* buffer, size_t size, const wchar_t* source, size_t count = SIZE_MAX);
// Appends the same way after the current text; the new length.
size_t WideAppendBounded(wchar_t* buffer, size_t size, const wchar_t* source, size_t count = SIZE_MAX);

}  // namespace netbase
