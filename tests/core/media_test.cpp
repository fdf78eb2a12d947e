/*
 * Checks single media items: their initial values, the interfaces they answer, how text is parsed
 * into fields, when two items count as the same, and what a ready copy takes over, along with the
 * genre and byte rate helpers. Items are created through the interface and then handled as the
 * concrete type, so a test can set a field directly or go through SetProperty and inspect the raw
 * result. The property and copy tests are tables whose rows each start from a new item, so no row
 * depends on another.
 */
#include "core/media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/genre_index.h"

using namespace orvo;

namespace {

// The return value is built before the local pointer gives up its reference, so the object
// survives the end of the function.
ComPtr<Media> NewMedia() {
    ComPtr<IMedia> item;
    EXPECT_EQ(CreateMedia(item.put()), S_OK);
    return MediaOf(item.get());
}

// State starts at -1 while the other numbers start at 0, so a state of 0 cannot be mistaken for
// one that was never set.
TEST(Media, CreatedEmpty) {
    EXPECT_EQ(CreateMedia(nullptr), E_POINTER);
    auto m = NewMedia();
    ASSERT_TRUE(m);
    for (const wchar_t* text : {m->GetPath(), m->GetUrl(), m->GetTitle(), m->GetArtist(), m->GetAlbum(),
                                m->GetLrcFile()}) {
        // Building a std::wstring from null is undefined, so a null text has to end the test
        // before the next line.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text), L"");
    }
    EXPECT_EQ(m->GetDuration(), 0);
    EXPECT_FALSE(m->IsReady());
    EXPECT_FALSE(m->IsError());
    EXPECT_EQ(m->GetId(), 0);
    EXPECT_EQ(m->GetState(), -1);
    EXPECT_EQ(m->GetPercent(), 0);
    EXPECT_EQ(m->GetSize(), 0);
}

// A successful query adds a reference, and because the output is a raw pointer the test releases
// it by hand. The refused identifier adds none and sets the output to null, so no release follows
// it.
TEST(Media, AnswersItsThreeIdentifiers) {
    auto m = NewMedia();
    void* out = nullptr;
    EXPECT_EQ(m->QueryInterface(IID_IMedia, &out), S_OK);
    // The cast matters because a base class part may have a different address from the whole
    // object, and void pointers are compared as they stand.
    EXPECT_EQ(out, static_cast<IMedia*>(m.get()));
    m->Release();
    EXPECT_EQ(m->QueryInterface(IID_Media, &out), S_OK);
    EXPECT_EQ(out, m.get());
    m->Release();
    EXPECT_EQ(m->QueryInterface(IID_IUnknown, &out), S_OK);
    m->Release();
    EXPECT_EQ(m->QueryInterface(IID_IConfig, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m->QueryInterface(IID_IMedia, nullptr), E_POINTER);
}

struct PropertyCase {
    const char* what;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> sets;  // applied in order
    // Result of the final set alone. Earlier sets just prepare a state, such as ready being 1
    // before an empty value is tried.
    HRESULT last_result;
    std::function<void(Media&)> check;
};

// Numbers are read from the front: trailing text is dropped, and a text without a number gives 0
// with S_OK, replacing the old value. An empty flag value leaves the flag as it was. An id of
// 99999999999 is clamped to 2147483647 instead of wrapping. Unknown names and null arguments fail
// and change nothing.
TEST(Media, SetPropertyTable) {
    // Texts lose spaces, tabs and newlines at both ends, except the URL, which is kept exactly as
    // given. The wide ideographic space is not trimmed, so a title may begin or end with it.
    const std::vector<PropertyCase> cases = {
        {"title trimmed", {{L"title", L"  月亮代表我的心 \t"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.title, L"月亮代表我的心"); }},
        {"url kept with its spaces", {{L"url", L" http://127.0.0.1/a.mp3 "}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.url, L" http://127.0.0.1/a.mp3 "); }},
        {"name case does not matter", {{L"ARTIST", L" 邓丽君"}, {L"Album", L"x "}, {L"LrcFile", L" a.lrc"}}, S_OK,
         [](Media& m) {
             EXPECT_EQ(m.artist, L"邓丽君");
             EXPECT_EQ(m.album, L"x");
             EXPECT_EQ(m.lrcfile, L"a.lrc");
         }},
        {"path trimmed", {{L"Path", L" /music/a b.mp3\n"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.path, L"/music/a b.mp3"); }},
        {"ideographic space is content", {{L"title", L"\u3000歌\u3000"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.title, L"\u3000歌\u3000"); }},
        {"READY 1 sets", {{L"READY", L"1"}}, S_OK, [](Media& m) { EXPECT_TRUE(m.IsReady()); }},
        {"ready empty keeps", {{L"ready", L"1"}, {L"ready", L""}}, S_OK, [](Media& m) { EXPECT_TRUE(m.IsReady()); }},
        {"ready 0... clears", {{L"ready", L"1"}, {L"ready", L"0abc"}}, S_OK,
         [](Media& m) { EXPECT_FALSE(m.IsReady()); }},
        {"ready looks at the first character", {{L"ready", L"10"}, {L"error", L"2"}}, S_OK,
         [](Media& m) {
             // The text 10 sets the flag because it begins with 1, while 2 does not: the value is
             // not read as a number where nonzero means true.
             EXPECT_TRUE(m.IsReady());
             EXPECT_FALSE(m.IsError());
         }},
        {"error", {{L"Error", L"1"}}, S_OK, [](Media& m) { EXPECT_TRUE(m.IsError()); }},
        {"error empty keeps", {{L"error", L"1"}, {L"error", L""}}, S_OK, [](Media& m) { EXPECT_TRUE(m.IsError()); }},
        {"duration leading number", {{L"duration", L" 245.9 seconds"}}, S_OK,
         [](Media& m) {
             // The field keeps the fraction; the getter cuts it off without rounding, so 245.9
             // reads as 245.
             EXPECT_DOUBLE_EQ(m.duration, 245.9);
             EXPECT_EQ(m.GetDuration(), 245);
         }},
        {"duration exponent and sign", {{L"duration", L"+2.5e2"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.duration, 250); }},
        {"duration without a number", {{L"duration", L"12"}, {L"duration", L"abc"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.duration, 0); }},
        {"duration not a finite number", {{L"duration", L"inf"}}, S_OK, [](Media& m) { EXPECT_EQ(m.duration, 0); }},
        {"id leading integer", {{L"id", L"  -42abc"}}, S_OK, [](Media& m) { EXPECT_EQ(m.GetId(), -42); }},
        {"id decimal only", {{L"id", L"0x1F"}}, S_OK, [](Media& m) { EXPECT_EQ(m.GetId(), 0); }},
        {"id beyond 32 bits is clamped", {{L"id", L"99999999999"}}, S_OK,
         [](Media& m) { EXPECT_EQ(m.GetId(), 2147483647); }},
        {"state", {{L"state", L"4"}}, S_OK, [](Media& m) { EXPECT_EQ(m.GetState(), 4); }},
        {"percent", {{L"percent", L"37.5%"}}, S_OK, [](Media& m) { EXPECT_FLOAT_EQ(m.GetPercent(), 37.5f); }},
        {"size", {{L"SIZE", L"3145728 bytes"}}, S_OK, [](Media& m) { EXPECT_EQ(m.GetSize(), 3145728); }},
        {"unknown name changes nothing", {{L"title", L"t"}, {L"titles", L"x"}}, E_INVALIDARG,
         [](Media& m) { EXPECT_EQ(m.title, L"t"); }},
        {"null value", {{L"title", L"t"}, {L"title", nullptr}}, E_INVALIDARG,
         [](Media& m) { EXPECT_EQ(m.title, L"t"); }},
        {"null name", {{nullptr, L"x"}}, E_INVALIDARG, [](Media&) {}},
    };
    for (const auto& c : cases) {
        auto m = NewMedia();
        HRESULT hr = S_OK;
        for (const auto& [name, value] : c.sets) hr = m->SetProperty(name, value);
        EXPECT_EQ(hr, c.last_result) << c.what;
        c.check(*m);
    }
}

// The path decides, with case respected, and the URL counts when both paths are empty. Two items
// at /m/a.mp3 are the same despite URLs x and y, yet an item with a path differs from one without,
// even when their URLs agree.
TEST(Media, IsSameAs) {
    auto item = [](const wchar_t* path, const wchar_t* url) {
        auto m = NewMedia();
        m->path = path;
        m->url = url;
        return m;
    };
    struct Case {
        const char* what;
        ComPtr<Media> a, b;
        bool same;
    } cases[] = {
        {"equal paths", item(L"/m/a.mp3", L"x"), item(L"/m/a.mp3", L"y"), true},
        {"paths differ in case", item(L"/m/a.mp3", L""), item(L"/m/A.mp3", L""), false},
        {"empty paths, equal urls", item(L"", L"http://h/a"), item(L"", L"http://h/a"), true},
        {"empty paths, urls differ", item(L"", L"http://h/a"), item(L"", L"http://h/b"), false},
        {"a path never matches on the url alone", item(L"/m/a.mp3", L"http://h/a"), item(L"", L"http://h/a"),
         false},
    };
    for (auto& c : cases) EXPECT_EQ(c.a->IsSameAs(c.b.get()), c.same) << c.what;
    auto m = item(L"/m/a.mp3", L"");
    EXPECT_TRUE(m->IsSameAs(m.get()));
    EXPECT_FALSE(m->IsSameAs(nullptr));
}

// An item of another list's making whose texts may be null.
class NullTextMedia : public Media {
public:
    // Artist and album come back as null here, unlike the empty strings of a new Media, to show
    // that the copy function copes with another implementation of the interface.
    const wchar_t* GetArtist() override { return nullptr; }
    const wchar_t* GetAlbum() override { return nullptr; }
};

// The first source gives each property that must be left behind a value other than its default,
// such as id 7 and state 4, so copying one by accident would show. The other two sources were
// never ready, yet their copies are.
TEST(Media, CopyAsReadyEntryTakesPathUrlAndTagsOnly) {
    using Fields = std::vector<std::wstring>;  // path, url, artist, album, title
    struct Case {
        const char* what;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> source;
        Fields copied;
    } cases[] = {
        {"a read file with download fields",
         {{L"path", L"/music/晴天.mp3"}, {L"url", L"http://h/1.mp3"}, {L"artist", L"周杰伦"}, {L"album", L"叶惠美"},
          {L"title", L"晴天"}, {L"lrcfile", L"/lrc/晴天.lrc"}, {L"duration", L"269.5"}, {L"id", L"7"},
          {L"error", L"1"}, {L"ready", L"1"}, {L"state", L"4"}, {L"percent", L"50"}, {L"size", L"4096"}},
         {L"/music/晴天.mp3", L"http://h/1.mp3", L"周杰伦", L"叶惠美", L"晴天"}},
        {"a URL entry never read", {{L"url", L"http://h/2.mp3"}, {L"title", L"AC/DC: Live"}},
         {L"", L"http://h/2.mp3", L"", L"", L"AC/DC: Live"}},
        {"an empty item", {}, {L"", L"", L"", L"", L""}},
    };
    for (const auto& c : cases) {
        auto source = NewMedia();
        for (const auto& [name, value] : c.source) source->SetProperty(name, value);
        ComPtr<IMedia> copy = CopyAsReadyEntry(source.get());
        ASSERT_TRUE(copy) << c.what;
        EXPECT_NE(copy.get(), static_cast<IMedia*>(source.get())) << c.what;
        // The outer parentheses keep the commas of the braced list from being taken as separators
        // between macro arguments.
        EXPECT_EQ((Fields{copy->GetPath(), copy->GetUrl(), copy->GetArtist(), copy->GetAlbum(), copy->GetTitle()}),
                  c.copied)
            << c.what;
        // Ready, and nothing of the source's state, download or lyrics.
        EXPECT_TRUE(copy->IsReady()) << c.what;
        EXPECT_FALSE(copy->IsError()) << c.what;
        EXPECT_EQ(copy->GetId(), 0) << c.what;
        EXPECT_EQ(copy->GetDuration(), 0) << c.what;
        EXPECT_STREQ(copy->GetLrcFile(), L"") << c.what;
        EXPECT_EQ(copy->GetState(), -1) << c.what;
        EXPECT_EQ(copy->GetPercent(), 0) << c.what;
        EXPECT_EQ(copy->GetSize(), 0) << c.what;
    }
    // No source gives a null pointer, not an empty item marked ready.
    EXPECT_FALSE(CopyAsReadyEntry(nullptr));
    ComPtr<NullTextMedia> foreign;
    platform::CreateInstance<NullTextMedia>(IID_IMedia, reinterpret_cast<IMedia**>(foreign.put()));
    // The title getter is not overridden, so this text shows that null artist and album do not
    // stop the remaining fields from being copied.
    foreign->SetProperty(L"title", L"无名");
    ComPtr<IMedia> copy = CopyAsReadyEntry(foreign.get());
    ASSERT_TRUE(copy);
    // EXPECT_STREQ treats null and the empty string as different, so this fails if the null were
    // passed on.
    EXPECT_STREQ(copy->GetArtist(), L"");
    EXPECT_STREQ(copy->GetTitle(), L"无名");
}

// A missing output is refused even though the item is still empty. E_PENDING is a failure code, so
// callers have to tell it apart from a real read error.
TEST(Media, LoadInfoGoesThroughTheLibrary) {
    auto m = NewMedia();
    MediaFormat format;
    EXPECT_EQ(m->LoadInfo(nullptr), E_POINTER);
    m->url = L"http://127.0.0.1/a.mp3";
    EXPECT_EQ(m->LoadInfo(&format), E_PENDING);  // a URL entry: nothing to read yet
}

TEST(Media, GenreTable) {
    EXPECT_STREQ(kGenreNames[0], "Blues");
    EXPECT_STREQ(kGenreNames[79], "Hard Rock");
    EXPECT_STREQ(kGenreNames[147], "Synthpop");
    // The null entry after the last name lets a scan stop without knowing the count.
    EXPECT_EQ(kGenreNames[148], nullptr);
    EXPECT_EQ(GenreIndex("Synthpop"), 147);
    // An unknown name gives 0, which is also the index of Blues, so the result alone does not say
    // whether the name was found.
    EXPECT_EQ(GenreIndex("rock"), 0);  // case matters
    EXPECT_EQ(GenreIndex(""), 0);
    // Every genre the engine reads from a tag finds its own index again, with
    // the list's own spellings.
    for (int byte = 0; byte < kGenreCount; ++byte)
        EXPECT_EQ(GenreIndex(engine::genre_name(byte)), byte) << engine::genre_name(byte);
    // The lookup wants an exact match with the table's spelling; correcting the word on one side
    // alone would turn 118 into 0.
    EXPECT_EQ(GenreIndex("Rhytmic Soul"), 118);
    // Divides by 1000, drops the fraction and keeps the result within 0 to 255, the range of one
    // byte: 176400 gives 176, 1411200 would give 1411 and becomes 255, and a negative rate gives
    // 0.
    EXPECT_EQ(ByteRateField(40000), 40);
    EXPECT_EQ(ByteRateField(176400), 176);
    EXPECT_EQ(ByteRateField(1411200), 255);
    EXPECT_EQ(ByteRateField(-1), 0);
}

}  // namespace
