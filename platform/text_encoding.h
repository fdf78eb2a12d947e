// Text conversions every layer needs: UTF-8, wide text (UTF-32 on Linux),
// UTF-16LE as media headers store it, GBK (code page 936), the encoding of
// Chinese files and peers, and the lossless form of names from the file
// system. None of them fails: what cannot be converted is replaced (or, for
// names, escaped), so text from outside never stops a caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the UTF-8 sequence at `bytes[*pos]` and advances *pos. A malformed
// sequence (overlong form, surrogate, value above U+10FFFF, cut off, stray
// byte) yields U+FFFD and consumes only its maximal invalid part, so the next
// character survives.
char32_t DecodeUtf8(const unsigned char* bytes, size_t length, size_t* pos);

// Appends the UTF-8 form of a code point (which must be a character).
void AppendUtf8(char32_t code_point, std::string* out);

// UTF-8 to wide text: one U+FFFD per maximal invalid part (for texts that
// are shown, never for names that must reach their file again).
std::wstring Utf8ToWideReplacing(std::string_view utf8);

// Wide text to UTF-8. Code points that are no characters (lone surrogates,
// values above U+10FFFF) become U+FFFD; a surrogate pair becomes its character.
std::string WideToUtf8Replacing(std::wstring_view wide);

// True when the bytes are well-formed UTF-8 (so a reader can choose between
// UTF-8 and GBK).
bool IsValidUtf8(std::string_view bytes);

// `length` bytes of UTF-16LE, up to the first zero unit, to UTF-8; unpaired
// surrogates become U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* data, size_t length);

// The UTF-16LE bytes of UTF-8 text (up to its first zero character) followed
// by one zero unit; malformed bytes become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);

// GBK to and from wide text. Characters GBK lacks become "?"; invalid GBK
// bytes U+FFFD.
std::string WideToGbk(std::wstring_view wide);
std::wstring GbkToWide(std::string_view gbk);

// Text stored in the writer's code page: kept when it is UTF-8 already, else
// read as GBK (the code page of the Chinese systems such text comes from); a
// byte GBK cannot place is read as the Latin-1 character of that value, so
// no byte that was there turns into U+FFFD. The result is always UTF-8.
std::string LegacyTextToUtf8(std::string_view bytes);

// UTF-8 text for a legacy field: its GBK bytes when GBK holds every character
// (so a tag read as GBK is written back as it was), else the UTF-8 itself,
// which LegacyTextToUtf8 keeps.
std::string Utf8ToLegacyText(std::string_view utf8);

// Names from the file system and the command line are bytes: UTF-8 for the
// usual names, but not always (GBK or Latin-1 names copied from other
// systems). These two lose nothing: each byte outside well-formed UTF-8 is
// held as the code point kEscapedByteBase + byte (a lone low surrogate, which
// no character decodes to) and goes back to that byte, so the name reaches
// its file again. Well-formed text converts as with the replacing pair.
inline constexpr char32_t kEscapedByteBase = 0xDC00;
std::wstring Utf8ToWideLossless(std::string_view bytes);
std::string WideToUtf8Lossless(std::wstring_view wide);
// Such a name as a person reads it, the encoding decided for each whole
// name of a path (each part between "/"): well-formed UTF-8 as UTF-8;
// otherwise, when all of it is GBK, as GBK; only otherwise piece by piece,
// UTF-8 characters as they are and the other bytes as legacy text (GBK, else
// Latin-1, as LegacyTextToUtf8 does). For showing only; the name itself
// stays as it is.
std::wstring LosslessNameForDisplay(std::wstring_view wide);
// The same for the bytes of a name or a title from a file a person may have
// written in their own code page.
std::wstring LegacyNameToWide(std::string_view bytes);

// Wide text to UTF-16LE (up to its first zero character, followed by one zero
// unit) and back (up to the first zero unit), for a peer that takes wide text
// as UTF-16. Lone surrogates, the escaped bytes among them, pass as their own
// unit in both directions, so a lossless name survives the trip.
std::string WideToUtf16Le(std::wstring_view wide);
std::wstring Utf16LeToWide(const uint8_t* data, size_t length);

}  // namespace platform
