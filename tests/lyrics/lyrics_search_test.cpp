/*
 * Checks the text side of a lyrics lookup on literal input: the query built from a title and an
 * artist, the candidates read out of an XML answer, and the file name for a song's lyrics. The
 * tests share no state and can run in any order. Each one calls a library function directly and
 * compares the returned text or list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lyrics/lyrics_search.h"

using namespace lyrics;

namespace {

struct QueryCase {
    std::wstring title;
    std::wstring artist;
    std::string query;
};

TEST(LyricsSearch, QueryTable) {
    // Quotes appear as %22 and other text as escaped UTF-8 bytes, while a value with nothing left
    // stays empty without quotes. In the first row the leading "03." goes, and the 16-byte artist
    // is left out as too long, where the three bytes of "Abc" fit.
    const std::vector<QueryCase> cases = {
        {L"03.Song Name", L"Some Artist Name", "?title=%22Song%20Name%22&artist="},
        {L"Song.Live", L"", "?title=%22Song%22&artist="},
        {L"Song-Remix", L"Abc", "?title=%22Song%22&artist=%22Abc%22"},
        {L"-Song-", L"", "?title=%22Song%22&artist="},
        {L"Hello(World)", L"", "?title=%22HelloWorld%22&artist="},
        {L"!?*", L"", "?title=&artist="},
        {L"It's", L"", "?title=%22Its%22&artist="},
        {L"100% Pure", L"", "?title=%22100%25%20Pure%22&artist="},
        {L"_track_01", L"", "?title=%22track%22&artist="},
        // Three Chinese characters are six GBK bytes and pass; four do not.
        {L"歌", L"周杰伦", "?title=%22%e6%ad%8c%22&artist=%22%e5%91%a8%e6%9d%b0%e4%bc%a6%22"},
        {L"歌", L"周杰伦伦", "?title=%22%e6%ad%8c%22&artist="},
        // GBK trail bytes "_" (開) and "@" (這) are not marks: the characters stay whole.
        {L"開始懂了", L"", "?title=%22%e9%96%8b%e5%a7%8b%e6%87%82%e4%ba%86%22&artist="},
        {L"這樣", L"", "?title=%22%e9%80%99%e6%a8%a3%22&artist="},
        {L"a@b#c", L"x|y", "?title=%22abc%22&artist=%22xy%22"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LyricsSearchQuery(c.title, c.artist), c.query) << std::string(c.title.begin(), c.title.end());
}

TEST(LyricsSearch, CandidatesInAnswerOrder) {
    // The first title needs three rounds of unescaping: the XML parser turns &amp;amp;lt; into
    // &amp;lt;, a second round gives &lt; and a third gives the plain < sign.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result>\n"
        "  <res>\n    <title>A &amp;amp;lt; B</title>\n    <artist>X</artist>\n"
        "    <special>live</special>\n    <url>http://h/1.lrc</url>\n  </res>\n"
        "  <res><title>\xE6\xAD\x8C</title><artist>Y</artist><url>http://h/2.lrc</url></res>\n"
        "  <res><title>bad</title><url>ftp://h/3.lrc</url></res>\n"
        "  <res><title>blank</title><url>http://h/a b</url></res>\n"
        "</result>\n";
    const auto found = ParseLyricsCandidates(body);
    // Four entries go in and two come out: the ftp address and the address with a space are
    // dropped. This has to be an ASSERT, because the lines below index into the result.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].title, L"A < B");
    EXPECT_EQ(found[0].artist, L"X");
    EXPECT_EQ(found[0].special, L"live");
    EXPECT_EQ(found[0].url, L"http://h/1.lrc");  // no white space from between the elements
    EXPECT_EQ(found[1].title, L"歌");
    // An entry without this element gets an empty string, not the "live" of the entry before it.
    EXPECT_EQ(found[1].special, L"");
}

TEST(LyricsSearch, MalformedAnswerKeepsWhatCameBefore) {
    // The second entry breaks off inside its closing title tag, so only the first, which was
    // closed, is returned.
    const auto found = ParseLyricsCandidates(
        "<r><res><title>one</title><url>http://h/1</url></res><res><title>two</ti");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, L"one");
    EXPECT_TRUE(ParseLyricsCandidates("").empty());
    EXPECT_TRUE(ParseLyricsCandidates("not xml").empty());
}

TEST(LyricsSearch, HostileNamesStayInTheFolder) {
    // The explicit length 5 keeps the embedded NUL, at which a plain literal would end.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"../../etc/x", L"a"}, {L"a\\..\\b", L"c"}, {std::wstring(L"nul\0x", 5), L"\n"}, {L"..", L".."}};
    for (const auto& [title, artist] : cases) {
        const std::wstring name = LyricsFileName(title, artist);
        EXPECT_EQ(name.find_first_of(std::wstring(L"/\\\n\0", 4)), std::wstring::npos);
        EXPECT_NE(name, L"..");
        EXPECT_TRUE(name.ends_with(L".lrc"));
    }
    EXPECT_EQ(LyricsFileName(L"Song", L"Singer"), L"Song - Singer.lrc");
    // The slash becomes a dash and the dots stay, as without a separator they no longer name a
    // parent folder.
    EXPECT_EQ(LyricsFileName(L"../x", L"y"), L"..-x - y.lrc");
}

}  // namespace
