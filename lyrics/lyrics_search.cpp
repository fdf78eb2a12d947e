/*
 * Turns a track's title and artist into an escaped query string, reads an XML answer into
 * candidates, and makes a file name from a candidate's texts. The query path cleans copies of both
 * keys first and escapes what is left. The answer path drives expat, whose static callbacks share
 * one CandidateReader that lives on the stack of ParseLyricsCandidates. Nothing mutable outlives a
 * call.
 */
#include "lyrics/lyrics_search.h"

#include <expat.h>

#include <cwctype>
#include <memory>

#include "base/string_conversions.h"

namespace lyrics {

namespace {

void Trim(std::wstring* text, const std::wstring& marks) {
    const size_t first = text->find_first_not_of(marks);
    // With only marks, or no text at all, `first` is npos, and substr would throw for that
    // position.
    if (first == std::wstring::npos) {
        text->clear();
        return;
    }
    const size_t last = text->find_last_not_of(marks);
    *text = text->substr(first, last - first + 1);
}

void RemoveMarks(std::wstring* text) {
    static const std::wstring kMarks = L"!#$&()*.<>?[]{|}@";
    std::wstring kept;
    for (wchar_t c : *text)
        if (kMarks.find(c) == std::wstring::npos) kept += c;
    *text = std::move(kept);
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string("!'()*-./:_~").find(static_cast<char>(c)) != std::string::npos;
}

std::string Escaped(const std::wstring& key) {
    std::string quoted = "\"";
    // Apostrophes are dropped here, so none reaches the output although IsUnreserved would pass
    // them.
    for (char c : netbase::WideToUtf8(key))
        if (c != '\'') quoted += c;
    quoted += '"';
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned so that `c >> 4` stays within 0 to 15 for UTF-8 bytes above
    // 0x7F: 0xE4 becomes "%e4". The added quotes are escaped too, so the key "a b" gives
    // "%22a%20b%22".
    for (unsigned char c : quoted) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Replaces every `from` by `to`, resuming the search at the replaced place,
// so "&amp;lt;" ends as "<" once the later passes run.
void ReplaceAll(std::wstring* text, const std::wstring& from, const std::wstring& to) {
    size_t at = 0;
    while ((at = text->find(from, at)) != std::wstring::npos) text->replace(at, from.size(), to);
}

void DecodeEntities(std::wstring* text) {
    // Expat has already resolved one level of entities; these passes undo a further level left in
    // the text.
    ReplaceAll(text, L"&amp;", L"&");
    ReplaceAll(text, L"&lt;", L"<");
    ReplaceAll(text, L"&gt;", L">");
}

bool IsPlainHttpUrl(const std::wstring& url) {
    // Searching backwards from position 0 can match only a prefix. Size 7 is the bare scheme with
    // nothing after it.
    if (url.rfind(L"http://", 0) != 0 || url.size() == 7) return false;
    for (wchar_t c : url)
        if (c <= L' ' || c == 0x7F) return false;
    return true;
}

// Expat may deliver one element's text in several pieces, so the bytes gather in `text` and are
// converted at the next tag. Any tag, opening or closing, ends the open field: a title holding
// "a", a nested element and then "d" keeps just "a".
struct CandidateReader {
    std::deque<LyricsCandidate> found;
    LyricsCandidate building;
    std::wstring* field = nullptr;  // the open field element's text, if any
    std::string text;               // its UTF-8 bytes so far

    void Flush() {
        if (!field) return;
        *field += netbase::Utf8ToWide(text);
        text.clear();
    }
    static void Start(void* self, const XML_Char* name, const XML_Char**) {
        auto* r = static_cast<CandidateReader*>(self);
        r->Flush();
        r->field = nullptr;
        const std::string tag = name;
        // Starting clean keeps a field missing from this result from inheriting the previous
        // result's text.
        if (tag == "res") r->building = {};
        else if (tag == "title") r->field = &r->building.title;
        else if (tag == "artist") r->field = &r->building.artist;
        else if (tag == "special") r->field = &r->building.special;
        else if (tag == "url") r->field = &r->building.url;
    }
    static void End(void* self, const XML_Char* name) {
        auto* r = static_cast<CandidateReader*>(self);
        r->Flush();
        r->field = nullptr;
        if (std::string(name) != "res") return;
        LyricsCandidate c = r->building;
        DecodeEntities(&c.title);
        DecodeEntities(&c.artist);
        DecodeEntities(&c.special);
        if (IsPlainHttpUrl(c.url)) r->found.push_back(std::move(c));
    }
    static void Text(void* self, const XML_Char* s, int length) {
        auto* r = static_cast<CandidateReader*>(self);
        if (r->field) r->text.append(s, static_cast<size_t>(length));
    }
};

}  // namespace

void NormalizeSearchKeys(std::wstring* title, std::wstring* artist) {
    // Leading dots and underscores must go before the cut below, or ".Song" would be cut to
    // nothing.
    Trim(title, L"._");
    size_t cut = title->find(L'.');
    if (cut == std::wstring::npos) cut = title->find(L'_');
    if (cut != std::wstring::npos) {
        const std::wstring before = title->substr(0, cut);
        // A digit before the separator marks that part as the one to drop: "01.Song" becomes
        // "Song", while "Song.live" keeps "Song".
        const bool numbered = before.find_first_of(L"0123456789") != std::wstring::npos;
        *title = numbered ? title->substr(cut + 1) : before;
    }
    // A leading dash has to be gone before the next cut, which would otherwise empty "-Song".
    Trim(title, L"-");
    const size_t dash = title->find(L'-');
    if (dash != std::wstring::npos) title->resize(dash);
    if (netbase::WideToGbk(*artist).size() > 6) artist->clear();
    // Marks go last because the dot is among them and the cut above needs it.
    RemoveMarks(title);
    RemoveMarks(artist);
}

std::string LyricsSearchQuery(const std::wstring& title, const std::wstring& artist) {
    std::wstring t = title, a = artist;
    NormalizeSearchKeys(&t, &a);
    std::string query = "?title=";
    if (!t.empty()) query += Escaped(t);
    query += "&artist=";
    if (!a.empty()) query += Escaped(a);
    return query;
}

std::deque<LyricsCandidate> ParseLyricsCandidates(const std::string& body) {
    // Declared before the parser so that it is destroyed after it; the parser holds a raw pointer
    // to it.
    CandidateReader reader;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) return {};
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), &CandidateReader::Start, &CandidateReader::End);
    XML_SetCharacterDataHandler(parser.get(), &CandidateReader::Text);
    XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), 1);
    return std::move(reader.found);
}

std::wstring SafeFileName(const std::wstring& name) {
    if (name == L"." || name == L"..") return {};
    std::wstring safe = name;
    for (wchar_t& c : safe)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) c = L'-';
    return safe;
}

std::wstring LyricsFileName(const std::wstring& title, const std::wstring& artist) {
    return SafeFileName(title + L" - " + artist + L".lrc");
}

}  // namespace lyrics
