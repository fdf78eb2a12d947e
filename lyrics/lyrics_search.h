// The pieces of an online lyrics lookup that need no window: search keys
// cleaned from a track's title and artist, the request they make, the
// candidates read from the service's answer, and the local file name a
// candidate is stored under.
#pragma once

#include <deque>
#include <string>

namespace lyrics {

struct LyricsCandidate {
    std::wstring title;
    std::wstring artist;
    std::wstring special;
    std::wstring url;
};

// Track numbers, versions and punctuation off the title; an artist longer than
// six bytes in GBK is dropped (three Chinese characters pass, four do not).
// Works on characters, so no multi-byte character is ever cut.
void NormalizeSearchKeys(std::wstring* title, std::wstring* artist);

// "?title=...&artist=..." for the cleaned keys, each in double quotes and
// percent-escaped UTF-8; an empty key leaves nothing after its "=".
std::string LyricsSearchQuery(const std::wstring& title, const std::wstring& artist);

// The candidates of a search answer in answer order. Text counts only inside
// an open field element; a candidate whose url is not a plain http:// URL
// (no blanks, no control characters) is left out. A parse error keeps the
// candidates completed before it.
std::deque<LyricsCandidate> ParseLyricsCandidates(const std::string& body);

// `name` as one file name inside a folder: every character that could leave
// the folder ("/", "\\", NUL, control characters) made "-"; empty for "",
// "." and "..", which name no file.
std::wstring SafeFileName(const std::wstring& name);

// SafeFileName of "TITLE - ARTIST.lrc" (never empty).
std::wstring LyricsFileName(const std::wstring& title, const std::wstring& artist);

}  // namespace lyrics
