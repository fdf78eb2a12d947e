// Online answers made into library lists, which lists an index asks for, and
// the once-a-day rule, without any window.
#include "online/web_lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "online/service_addresses.h"

using namespace orvo;
using namespace orvo::online;

namespace {

// Takes the title first, while SongItem begins with the link; the order is swapped in the
// initializer.
web::SongItem Song(const wchar_t* title, const wchar_t* link, const wchar_t* artist, const wchar_t* album) {
    return web::SongItem{link, title, artist, album};
}

// Joins the fields as "url|title|artist|album|ready|path". The path comes last and is empty for
// songs that exist only online, hence the closing bar in the expected texts.
std::vector<std::wstring> Items(IMediaList* list) {
    std::vector<std::wstring> items;
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        ComPtr<IMedia> item;
        EXPECT_EQ(list->GetItem(static_cast<int>(i), item.put()), S_OK);
        items.push_back(std::wstring(item->GetUrl()) + L"|" + item->GetTitle() + L"|" + item->GetArtist() + L"|" +
                        item->GetAlbum() + L"|" + (item->IsReady() ? L"ready" : L"not ready") + L"|" +
                        item->GetPath());
    }
    return items;
}

TEST(WebLists, NameCutsTable) {
    // The name ends before 歌曲 or, failing that, before 主打歌. The fourth title holds both, and the
    // cut falls at 歌曲 although 主打歌 comes earlier, so one cut is made and 歌曲 goes first. A title
    // that starts with the word leaves an empty name, and one with neither stays whole.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"流行歌曲排行", L"流行"},
        {L"歌曲精选", L""},
        {L"周杰伦主打歌", L"周杰伦"},
        {L"新主打歌里的歌曲", L"新主打歌里的"},
        {L"经典老歌", L"经典老歌"},
        {L"", L""},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(WebListName(title), name);
}

TEST(WebLists, RecommendedListBecomesAWebList) {
    // Has to come before the conversion, which builds the songs' full addresses. The prefix is
    // given without a closing slash, and "m/1.mp3" must still join it with exactly one.
    ASSERT_TRUE(OverrideServiceAddress(kSongPrefix, "http://127.0.0.1:9"));
    web::RSSGroup group{L"华语歌曲榜", {Song(L"一", L"m/1.mp3", L"甲", L"专辑"), Song(L"Two", L"m/2.wma", L"B", L"")}};
    ComPtr<IMediaList> list = WebListToMediaList(group, L"");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetType(), kWebList);
    // The group's title 华语歌曲榜 has gone through the same cut as in WebListName.
    EXPECT_EQ(std::wstring(list->GetName()), L"华语");
    EXPECT_EQ(std::wstring(list->GetId()), L"");
    EXPECT_TRUE(list->IsModified());
    EXPECT_TRUE(list->IsLoaded());
    EXPECT_EQ(Items(list.get()), (std::vector<std::wstring>{L"http://127.0.0.1:9/m/1.mp3|一|甲|专辑|ready|",
                                                            L"http://127.0.0.1:9/m/2.wma|Two|B||ready|"}));

    // A group without songs still gives a list, not null, and the id is passed on as given.
    ComPtr<IMediaList> empty = WebListToMediaList(web::RSSGroup{L"空", {}}, L"id-7");
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_EQ(std::wstring(empty->GetId()), L"id-7");
}

TEST(WebLists, SearchResultBecomesASearchList) {
    // Given with its closing slash this time; the joined address must not get a second one.
    ASSERT_TRUE(OverrideServiceAddress(kSongPrefix, "http://127.0.0.1:9/"));
    web::SearchResult result;
    result.q = L"a b&c";
    result.songs = {Song(L"S", L"p/s.mp3", L"A", L"B")};
    ComPtr<IMediaList> list = SearchResultToMediaList(result);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetType(), kSearchResult);
    // The query names the list as typed, without the escaping it gets in a request.
    EXPECT_EQ(std::wstring(list->GetName()), L"a b&c");
    EXPECT_TRUE(list->IsModified());
    EXPECT_TRUE(list->IsLoaded());
    EXPECT_EQ(Items(list.get()), std::vector<std::wstring>{L"http://127.0.0.1:9/p/s.mp3|S|A|B|ready|"});
}

TEST(WebLists, RefreshRuleTable) {
    const int64_t now = 1'800'000'000;
    const auto at = [](int64_t seconds) { return std::to_wstring(seconds); };
    struct Case {
        std::wstring last;
        bool due;
    } cases[] = {
        {at(now - 3600), false},
        {at(now - 25 * 3600), true},
        {at(now - 86400), true},
        {at(now - 86399), false},
        {at(now + 3600), false},  // ahead of the clock
        {at(now), false},
        {L"0", true},
        {L"-5", true},
        {L"", true},
        {L"soon", true},
        {L"123abc", true},
        {L" " + at(now - 60) + L" ", false},
        {L"99999999999999999999", true},
        {at(INT64_MIN), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlineListsDue(c.last, now), c.due) << std::string(c.last.begin(), c.last.end());
    }
}

TEST(WebLists, ArrivalTimeInTheAsctimeLayout) {
    // The text is in local time, so the zone is pinned to UTC; tzset makes the C library take up
    // the change.
    setenv("TZ", "UTC", 1);
    tzset();
    // The day is padded with a space to two places, and the line break at the end belongs to the
    // text.
    EXPECT_EQ(ArrivalTimeText(1'000'000'000), L"Sun Sep  9 01:46:40 2001\n");
    EXPECT_EQ(ArrivalTimeText(1'797'120'000), L"Sun Dec 13 00:00:00 2026\n");
    const std::time_t t = 1'797'120'000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    // asctime_r needs room for at least 26 bytes, including the line break and the closing zero.
    char buffer[32];
    const std::string expected = asctime_r(&tm, buffer);
    EXPECT_EQ(ArrivalTimeText(t), std::wstring(expected.begin(), expected.end()));
}

class LibraryLists : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK); }
    void TearDown() override {
        // Takes out just the lists this test added and leaves whatever else the library holds.
        for (auto& list : added_) library_->RemoveList(list.get());
    }
    void Add(const wchar_t* name, int type) {
        ComPtr<IMediaList> list;
        ASSERT_EQ(CreateMediaList(list.put()), S_OK);
        list->SetName(name);
        list->SetType(type);
        ASSERT_EQ(library_->AddList(list.get()), S_OK);
        // Reached only after AddList succeeded, since a failed assertion returns from this helper,
        // so TearDown removes just lists that did join.
        added_.push_back(list);
    }
    ComPtr<IMediaLibrary> library_;
    std::vector<ComPtr<IMediaList>> added_;
};

// Fills in title and link alone; the other fields keep their defaults.
web::AllLists Index(const std::vector<std::pair<std::wstring, std::wstring>>& lists) {
    web::AllLists index;
    for (const auto& [title, link] : lists) {
        web::ListItem item;
        item.title = title;
        item.link = link;
        index.lists.push_back(item);
    }
    return index;
}

TEST_F(LibraryLists, LinksAnIndexAsksFor) {
    Add(L"流行", kWebList);  // "流行歌曲" cut
    Add(L"经典", kWebList);
    Add(L"经典", kWebList);
    Add(L"摇滚", kUserList);
    const web::AllLists index = Index({{L"流行歌曲", L"http://h/1.xml"}, {L"经典", L"http://h/2.xml"},
                                       {L"摇滚", L"http://h/3.xml"}, {L"新", L"http://h/音乐.xml"}});
    // With false, each link is asked for in the index's order, whatever the library holds. The
    // last one shows that wide links become UTF-8.
    EXPECT_EQ(ListLinksToRequest(index, false, library_.get()),
              (std::vector<std::string>{"http://h/1.xml", "http://h/2.xml", "http://h/3.xml", "http://h/音乐.xml"}));
    // With true, a link is asked for once per web list whose name equals the cut title. 流行歌曲 is
    // cut to 流行 and matches one list, 经典 matches two and so appears twice, 摇滚 is a user list and
    // does not count, and 新 has no list.
    EXPECT_EQ(ListLinksToRequest(index, true, library_.get()),
              (std::vector<std::string>{"http://h/1.xml", "http://h/2.xml", "http://h/2.xml"}));
    EXPECT_TRUE(ListLinksToRequest(web::AllLists{}, false, library_.get()).empty());
}

}  // namespace
