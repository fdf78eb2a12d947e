// The list manager against the fake music service on 127.0.0.1, with the real
// music client and the real media library: index, marks, single lists,
// failures and giving lists up.
#include "online/list_mnger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/media_library.h"
#include "tests/base/script_server.h"

using namespace orvo;
using namespace orvo::online;
using namespace std::chrono_literals;
using orvo_test::ScriptServer;

namespace {

// Turns wide titles into UTF-8 so that they can be compared with the narrow literals in the
// expected lines.
std::string N(const std::wstring& w) { return netbase::WideToUtf8(w); }

// Every signal of the manager (and the bot's one-list answers), as lines.
struct Sink : sigslot::has_slots {
    // Subscribes to the manager and also to its bot, so one ordered log shows how a bot answer and
    // the manager's own signals follow each other. The manager must already be constructed.
    explicit Sink(list_mnger* manager) {
        manager->SignalListRequested.connect(this, &Sink::OnRequested);
        manager->SignalListDone.connect(this, &Sink::OnDone);
        manager->SignalAllLists.connect(this, &Sink::OnAllLists);
        manager->SignalUnsubscribeTitle.connect(this, &Sink::OnUnsubscribeTitle);
        manager->SignalUnsubscribeIndex.connect(this, &Sink::OnUnsubscribeIndex);
        manager->bot()->SignalList.connect(this, &Sink::OnList);
    }
    // Disconnects while the mutex and the lines still exist. Left to the base class, this would
    // happen only after the members were destroyed, and a late signal could reach them.
    ~Sink() override { disconnect_all(); }
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        cv.notify_all();
    }
    void OnRequested(int index) { Add("requested " + std::to_string(index)); }
    void OnDone(int index, bool ok) { Add("done " + std::to_string(index) + (ok ? " ok" : " failed")); }
    // A null index means failure. The error is cut to 16 characters, which keeps "http error,
    // code" and drops the number after it, so the expected text does not depend on the code.
    void OnAllLists(const web::AllLists* index, const std::string& error) {
        if (!index) return Add("index failed: " + error.substr(0, 16));
        std::string line = "index";
        for (const auto& item : index->lists) line += " " + N(item.title) + (item.subscribed ? ":1" : ":0");
        Add(line);
    }
    void OnUnsubscribeTitle(const std::wstring& title) { Add("unsubscribe " + N(title)); }
    void OnUnsubscribeIndex(int index) { Add("unsubscribe-index " + std::to_string(index)); }
    // A null list stands for a failed answer. Otherwise each group is written as its title and
    // song count, for example "热门/2" for the group with songs a and b.
    void OnList(const web::RSSList* list, const std::string&) {
        if (!list) return Add("list none");
        std::string line = "list";
        for (const auto& group : list->groups) line += " " + N(group.title) + "/" + std::to_string(group.songs.size());
        Add(line);
    }
    // Waits until `count` lines arrived and gives them all, then forgets them.
    std::vector<std::string> Wait(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The result of the wait is ignored on purpose: after 10 s without enough lines the caller
        // gets what there is, and its comparison fails showing those lines. A count of 0 returns
        // at once.
        cv.wait_for(lock, 10s, [&] { return lines.size() >= count; });
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> lines;
};

// The index names four lists at positions 0 to 3. The last one links to a path that answers 404,
// and /xml/other.xml exists on the service without being in the index; the tests for failed and
// unknown lists depend on both.
const char kService[] = R"({
  "index": {"lists": [
    {"title": "热门", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "新歌歌曲", "link": "/xml/2.xml", "unique_id": "2", "count": "1"},
    {"title": "经典", "link": "/xml/3.xml", "unique_id": "3", "count": "1"},
    {"title": "其他", "link": "/xml/gone.xml", "unique_id": "4", "count": "0"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}],
    "/xml/2.xml": [{"title": "新歌歌曲", "songs": [{"title": "c", "link": "m/c.mp3"}]}],
    "/xml/other.xml": [{"title": "别处", "songs": []}]},
  "answers": {"/xml/gone.xml": {"status": 404}}
})";

// The library is obtained from a getter and not built here, so lists added by a test are taken out
// again in TearDown. Without that, a later test expecting no marks could find them.
class ListManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK);
        ASSERT_NE(server_.port(), 0);
    }
    void TearDown() override {
        for (auto& list : added_) library_->RemoveList(list.get());
    }
    // Name and type are set before the list enters the library. A failed assertion leaves only
    // this helper, not the calling test, and a list is remembered for removal only once it was
    // really added.
    void Add(const wchar_t* name, int type) {
        ComPtr<IMediaList> list;
        ASSERT_EQ(CreateMediaList(list.put()), S_OK);
        list->SetName(name);
        list->SetType(type);
        ASSERT_EQ(library_->AddList(list.get()), S_OK);
        added_.push_back(list);
    }
    // Asks for the index and waits for it.
    std::vector<std::string> LoadIndex() {
        // Waiting also empties the sink, so the line counts in a test start from zero after the
        // index has loaded.
        EXPECT_TRUE(manager_.request_all_lists(server_.Url("/xml/list.xml")));
        return sink_.Wait(1);
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& line : server_.Requests()) paths.push_back(ScriptServer::Field(line, "path"));
        return paths;
    }

    ScriptServer server_{kService, "kelda.py"};
    ComPtr<IMediaLibrary> library_;
    std::vector<ComPtr<IMediaList>> added_;
    list_mnger manager_;
    // Declared after the manager, so it is built once the manager exists and is destroyed, with
    // its connections, before the manager goes.
    Sink sink_{&manager_};
};

// A mark needs a web list in the library whose name fits the title. Here 新歌 marks 新歌歌曲, while 经典
// stays at 0 because its list has the user type.
TEST_F(ListManager, IndexMarksTheListsTheLibraryHas) {
    Add(L"热门", kWebList);
    Add(L"新歌", kWebList);   // named by the cut title
    Add(L"经典", kUserList);  // a user list of that name is not a subscription
    EXPECT_EQ(LoadIndex(), std::vector<std::string>{"index 热门:1 新歌歌曲:1 经典:0 其他:0"});
    const web::AllLists kept = manager_.index();
    ASSERT_EQ(kept.lists.size(), 4u);
    EXPECT_TRUE(kept.lists[0].subscribed);
    // The service gave only the path /xml/1.xml; the kept index holds it completed with the
    // server's address.
    EXPECT_EQ(N(kept.lists[0].link), server_.Url("/xml/1.xml"));
    EXPECT_FALSE(kept.lists[3].subscribed);
}

TEST_F(ListManager, WithoutLibraryListsNothingIsMarked) {
    EXPECT_EQ(LoadIndex(), std::vector<std::string>{"index 热门:0 新歌歌曲:0 经典:0 其他:0"});
}

TEST_F(ListManager, SingleListsReportTheirKeptIndex) {
    LoadIndex();
    EXPECT_TRUE(manager_.request_list(1));
    EXPECT_EQ(sink_.Wait(3), (std::vector<std::string>{"requested 1", "list 新歌歌曲/1", "done 1 ok"}));
    // Index 3 is the list answered with 404: the request is accepted and announced, and the
    // failure comes only with the answer.
    EXPECT_TRUE(manager_.request_list(3));
    EXPECT_EQ(sink_.Wait(3), (std::vector<std::string>{"requested 3", "list none", "done 3 failed"}));
    // An answer for a list the index does not hold.
    manager_.bot()->RequestList(server_.Url("/xml/other.xml"));
    // Asked through the bot directly, so there is no "requested" line. The link matches none of
    // the entries 0 to 3, and the manager reports 4, one past the last.
    EXPECT_EQ(sink_.Wait(2), (std::vector<std::string>{"list 别处/0", "done 4 ok"}));
}

TEST_F(ListManager, ListsOutsideTheKeptIndexAreNotAskedFor) {
    EXPECT_FALSE(manager_.request_list(0));  // no index yet
    LoadIndex();
    EXPECT_FALSE(manager_.request_list(-1));
    EXPECT_FALSE(manager_.request_list(4));
    manager_.unsubscribe(4);
    manager_.unsubscribe(-1);
    // Gives a wrongly sent signal or request time to show up before the sink and the server's log
    // are checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(sink_.Wait(0).empty());
    // The index itself is the single request the server saw, so the refused calls never reached
    // the network.
    EXPECT_EQ(Paths(), std::vector<std::string>{"/xml/list.xml"});
}

TEST_F(ListManager, FailedIndexKeepsTheOldOne) {
    LoadIndex();
    manager_.request_all_lists(server_.Url("/xml/missing.xml"));
    const std::vector<std::string> failed = sink_.Wait(1);
    ASSERT_EQ(failed.size(), 1u);
    // Finding the prefix at position 0 tests only how the line begins; the reason after it may
    // vary.
    EXPECT_EQ(failed[0].rfind("index failed: ", 0), 0u) << failed[0];
    // Nothing listens there: a connection failure.
    manager_.request_all_lists("http://127.0.0.1:1/xml/list.xml");
    EXPECT_EQ(sink_.Wait(1), std::vector<std::string>{"index failed: http error, code"});
    // Neither the missing page nor the refused connection emptied the kept index, and the request
    // below shows that its links still work.
    EXPECT_EQ(manager_.index().lists.size(), 4u);
    EXPECT_TRUE(manager_.request_list(0));
    EXPECT_EQ(sink_.Wait(3), (std::vector<std::string>{"requested 0", "list 热门/2", "done 0 ok"}));
}

// The title goes out first and the index second, both for the entry at position 2.
TEST_F(ListManager, UnsubscribeRelaysTitleThenIndex) {
    LoadIndex();
    manager_.unsubscribe(2);
    EXPECT_EQ(sink_.Wait(2), (std::vector<std::string>{"unsubscribe 经典", "unsubscribe-index 2"}));
}

TEST(ListManagerShared, OneManagerUntilReleased) {
    list_mnger* first = GetListManager();
    EXPECT_EQ(GetListManager(), first);
    ReleaseListManager();
    // Compared with null and not with the first pointer, because a new manager may be given the
    // same address as the released one.
    EXPECT_NE(GetListManager(), nullptr);
    ReleaseListManager();
}

// The scheme and port of the link do not count, but host, path and query must agree:
// list.example:81/x matches list.example/x, while another host or another path does not. An empty
// request address matches nothing.
TEST(ListManagerShared, LinkMatchesRequestTable) {
    struct Case {
        const wchar_t* link;
        const wchar_t* url;
        bool matches;
    } cases[] = {
        {L"http://list.example/xml/1.xml", L"list.example/xml/1.xml", true},
        {L"http://127.0.0.1:8080/xml/1.xml", L"127.0.0.1/xml/1.xml", true},
        {L"http://127.0.0.1:8080/xml/1.xml?a=b", L"127.0.0.1/xml/1.xml?a=b", true},
        {L"http://127.0.0.1:8080/xml/1.xml", L"127.0.0.1/xml/2.xml", false},
        {L"http://other:8080/xml/1.xml", L"127.0.0.1/xml/1.xml", false},
        {L"list.example:81/x", L"list.example/x", true},
        {L"http://h/x", L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkMatchesRequest(c.link, c.url), c.matches) << N(c.link);
}

}  // namespace
