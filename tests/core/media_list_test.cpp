/*
 * Exercises media lists through their reference-counted interface: which index each play order
 * yields, how insertions and removals shift the current index, and which events a receiver gets.
 * Small helpers build lists and items and switch the repeat setting, which sits in one
 * configuration store shared by the tests, so a value left behind affects later ones. The event
 * tests add a list to the library, make it current and attach a recorder to the library, then
 * compare the recorded sequence with an exact one. The final test lets one thread change a list
 * while another reads it.
 */
#include "core/media_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "tests/support/test_support.h"

using namespace orvo;

namespace {

ComPtr<IMediaList> NewList() {
    ComPtr<IMediaList> list;
    EXPECT_EQ(CreateMediaList(list.put()), S_OK);
    return list;
}

// Writes the fields straight into the concrete object, so none of the trimming or parsing of
// SetProperty takes place. With both arguments empty the item has neither path nor URL, and the
// duplicate rule then lets it in any number of times.
ComPtr<IMedia> NewItem(const std::wstring& path, const std::wstring& url = L"") {
    ComPtr<IMedia> item;
    EXPECT_EQ(CreateMedia(item.put()), S_OK);
    MediaOf(item.get())->path = path;
    MediaOf(item.get())->url = url;
    return item;
}

// A failed lookup becomes a marker text, so a wrong index shows up as a readable mismatch instead
// of a call through a null item.
std::wstring PathAt(IMediaList* list, int index) {
    ComPtr<IMedia> item;
    if (list->GetItem(index, item.put()) != S_OK) return L"<none>";
    return item->GetPath();
}

// The store lives while referenced; the tests keep it for the whole run.
IConfig* Settings() {
    static ComPtr<IConfig> config = [] {
        ComPtr<IConfig> c;
        EXPECT_EQ(GetConfig(c.put()), S_OK);
        return c;
    }();
    return config.get();
}

void SetAllowRepeat(bool on) { Settings()->SetInt(L"ml.allow-repeat", on ? 1 : 0); }

// Five items; with the repeat setting on, items 0 and 2 share their path.
ComPtr<IMediaList> FiveItems(bool allow_repeat) {
    // Has to come before the appends, because the list consults the setting as an item arrives.
    // With it off, item 2 would be refused as a repeat of item 0 and the count would stop at 4.
    SetAllowRepeat(allow_repeat);
    auto list = NewList();
    for (int i = 0; i < 5; ++i) {
        const std::wstring path = allow_repeat && i == 2 ? L"/m/0.mp3" : L"/m/" + std::to_wstring(i) + L".mp3";
        list->Append(NewItem(path).get());
    }
    EXPECT_EQ(list->GetCount(), 5u);
    return list;
}

// The table runs with and without a repeated path because the answers must follow from indexes,
// not paths. With items 0 and 2 sharing a path, a search by path would take current 2 for 0, and
// loop order would answer 1 instead of 3.
TEST(MediaList, PlayOrderTable) {
    struct Case {
        int order;
        int current;  // -1 none, 0 first, 2 middle, 4 last
        int next;
        int prev;
    };
    // Loop order wraps at both ends: next after 4 is 0, previous before 0 is 4, and with nothing
    // current the two directions start at 0 and 4. In-order play gives -1 past either end and when
    // nothing is current. The bare order value 7 hands back the current index, as repeat one does.
    const Case cases[] = {
        {kPlaySingle, -1, -1, -1},    {kPlaySingle, 0, -1, -1},    {kPlaySingle, 2, -1, -1},
        {kPlaySingle, 4, -1, -1},     {kPlayRepeatOne, -1, -1, -1}, {kPlayRepeatOne, 0, 0, 0},
        {kPlayRepeatOne, 2, 2, 2},    {kPlayRepeatOne, 4, 4, 4},    {kPlayLoop, -1, 0, 4},
        {kPlayLoop, 0, 1, 4},         {kPlayLoop, 2, 3, 1},         {kPlayLoop, 4, 0, 3},
        {kPlayInOrder, -1, -1, -1},   {kPlayInOrder, 0, 1, -1},     {kPlayInOrder, 2, 3, 1},
        {kPlayInOrder, 4, -1, 3},     {7, -1, -1, -1},              {7, 2, 2, 2},
    };
    for (bool allow_repeat : {false, true}) {
        auto list = FiveItems(allow_repeat);
        for (const auto& c : cases) {
            list->SetCurrentIndexQuiet(c.current);
            EXPECT_EQ(list->NextIndex(c.order), c.next)
                << "order " << c.order << " current " << c.current << " repeat " << allow_repeat;
            EXPECT_EQ(list->PrevIndex(c.order), c.prev)
                << "order " << c.order << " current " << c.current << " repeat " << allow_repeat;
        }
        // Random: never the current item while there is another choice, and
        // every item comes up.
        for (int current : {-1, 0, 2, 4}) {
            list->SetCurrentIndexQuiet(current);
            std::set<int> next_seen, prev_seen;
            // If the draws are even, 400 of them among four or five candidates make missing one
            // practically impossible, so the exact set sizes below do not make the test flaky.
            for (int i = 0; i < 400; ++i) {
                next_seen.insert(list->NextIndex(kPlayRandom));
                prev_seen.insert(list->PrevIndex(kPlayRandom));
            }
            // For current -1 this also shows that random order does not answer -1 while there are
            // items to play.
            EXPECT_EQ(next_seen.count(current), 0u);
            EXPECT_EQ(prev_seen.count(current), 0u);
            EXPECT_EQ(next_seen.size(), current == -1 ? 5u : 4u);
            EXPECT_EQ(prev_seen.size(), current == -1 ? 5u : 4u);
        }
    }
    SetAllowRepeat(false);
}

// Flagging 1 and 4 leaves 0, 2 and 3 playable. Loop order steps over flagged items, so 0 leads to
// 2, and 3 passes 4 and wraps to 0; in-order play from 3 finds just the flagged 4 and gives -1. A
// flagged current item still serves as a starting point: in-order play from 1 gives 2.
TEST(MediaList, PlayOrdersSkipItemsInError) {
    auto list = FiveItems(false);
    for (int i : {1, 4}) {
        ComPtr<IMedia> item;
        list->GetItem(i, item.put());
        item->SetError(true);
    }
    const struct {
        int order, current, next;
    } cases[] = {
        {kPlayLoop, 0, 2}, {kPlayLoop, 3, 0}, {kPlayLoop, -1, 0}, {kPlayInOrder, 3, -1},
        {kPlayInOrder, 1, 2}, {kPlayRepeatOne, 1, 1},  // repeat one keeps even an item in error
    };
    for (const auto& c : cases) {
        list->SetCurrentIndexQuiet(c.current);
        EXPECT_EQ(list->NextIndex(c.order), c.next) << c.order << " " << c.current;
    }
    // Previous does not look at the error flags.
    list->SetCurrentIndexQuiet(2);
    EXPECT_EQ(list->PrevIndex(kPlayInOrder), 1);
    for (int i = 0; i < 200; ++i) {
        const int pick = list->NextIndex(kPlayRandom);
        EXPECT_TRUE(pick == 0 || pick == 3) << pick;
    }
    // One playable item: random order gives it even when it is current.
    for (int i : {0, 2}) {
        ComPtr<IMedia> item;
        list->GetItem(i, item.put());
        item->SetError(true);
    }
    list->SetCurrentIndexQuiet(3);
    EXPECT_EQ(list->NextIndex(kPlayRandom), 3);
    // The search goes all the way round, past 4, 0, 1 and 2, and may end on the item it started
    // from.
    EXPECT_EQ(list->NextIndex(kPlayLoop), 3);
    ComPtr<IMedia> last;
    list->GetItem(3, last.put());
    last->SetError(true);
    // Repeat one gave back the flagged item 1 earlier, while others were playable. With all five
    // flagged it gives -1 too, so a player does not retry a failing item for ever.
    for (int order : {kPlayRepeatOne, kPlayLoop, kPlayInOrder, kPlayRandom})
        EXPECT_EQ(list->NextIndex(order), -1) << order;  // nothing playable is left
    // An empty list has to be caught before any wrapping, since a remainder by a count of 0 is
    // undefined.
    EXPECT_EQ(NewList()->NextIndex(kPlayLoop), -1);
    EXPECT_EQ(NewList()->PrevIndex(kPlayLoop), -1);
}

// One notification flattened to plain values, so that whole sequences compare with a single ==.
// The comparison includes the count, which is how a test tells whether an event came before or
// after the change it reports.
struct Event {
    std::string kind;  // "list", "current", "library"
    int code, a, b;
    unsigned count;  // the list's count while the receiver ran
    bool operator==(const Event&) const = default;
};

// GoogleTest picks this up by argument-dependent lookup when a comparison fails; without it the
// message would show an event as raw bytes.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.kind << " " << e.code << " " << e.a << " " << e.b << " n=" << e.count;
}

// Events are stored in order of arrival, and before the hook runs, so an event provoked by the
// hook lands after its cause. The receiver calls back into the list for its count, so a list that
// notified while holding a non-recursive lock would hang here.
class Recorder : public detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    void OnCurrentListEvent(int code, IMediaList* list, int a, int b) override {
        events.push_back({"current", code, a, b, list->GetCount()});
    }
    void OnListEvent(int code, IMediaList* list, int a, int b, int) override {
        events.push_back({"list", code, a, b, list->GetCount()});
        // Calling an empty std::function throws, and the hook is empty unless a test sets it.
        if (during) during(code, list);
    }
    void OnLibraryEvent(int code, IMediaList*, IMediaList*) override { events.push_back({"library", code, 0, 0, 0}); }
    std::vector<Event> events;
    std::function<void(int, IMediaList*)> during;
};

class ListEvents : public ::testing::Test {
protected:
    // Selecting index 0 makes this list current only if the library held no lists before, so the
    // fixture counts on an empty library. The events of the three appends are dropped at the end:
    // a test starts with a, b and c in the list, no current item and an empty record.
    void SetUp() override {
        ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
        Settings()->SetString(L"run.data", netbase::Utf8ToWide(orvo_test::TempDir("list-events")).c_str());
        SetAllowRepeat(false);
        list = NewList();
        ASSERT_EQ(library->AddList(list.get()), S_OK);
        ASSERT_EQ(library->SetCurrentIndex(0), S_OK);
        ASSERT_TRUE(recorder.Advise(library.get()));
        for (const wchar_t* path : {L"/m/a.mp3", L"/m/b.mp3", L"/m/c.mp3"}) list->AppendPath(path);
        recorder.events.clear();
    }
    // Detaches while both sides are alive. Members are destroyed in reverse order of declaration,
    // so the recorder goes before the library.
    void TearDown() override { recorder.Unadvise(); }

    ComPtr<IMediaLibrary> library;
    ComPtr<IMediaList> list;
    Recorder recorder;
};

// A refused duplicate still returns S_OK and still sends its events; what gives it away is the
// count, which stays at 3 after the repeated path and at 4 after the repeated URL. Null is the one
// append here that fails, and it sends nothing.
TEST_F(ListEvents, AppendRuleAndItsEvents) {
    EXPECT_EQ(list->Append(NewItem(L"/m/a.mp3").get()), S_OK);  // duplicate path
    EXPECT_EQ(list->Append(NewItem(L"", L"http://h/s").get()), S_OK);
    EXPECT_EQ(list->Append(NewItem(L"", L"http://h/s").get()), S_OK);  // duplicate URL
    EXPECT_EQ(list->Append(NewItem(L"").get()), S_OK);
    EXPECT_EQ(list->Append(NewItem(L"").get()), S_OK);  // empty path and URL: no duplicate
    EXPECT_EQ(list->Append(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetCount(), 6u);
    // Five pairs for the five non-null appends, the list event ahead of the current one. The first
    // value equals the count after the append, so the receiver runs once the item is in.
    const std::vector<Event> expect = {
        {"list", 1, 3, -1, 3}, {"current", 1, 3, -1, 3}, {"list", 1, 4, -1, 4}, {"current", 1, 4, -1, 4},
        {"list", 1, 4, -1, 4}, {"current", 1, 4, -1, 4}, {"list", 1, 5, -1, 5}, {"current", 1, 5, -1, 5},
        {"list", 1, 6, -1, 6}, {"current", 1, 6, -1, 6},
    };
    EXPECT_EQ(recorder.events, expect);
}

// The duplicate rule holds whatever happened to the list before an append:
// each step changes the list, then appends PATH, which is kept or refused.
TEST(MediaList, DuplicateRuleFollowsEveryChange) {
    const std::string file = orvo_test::TempDir("media_list_duplicates") + "/l.m3u";
    orvo_test::WriteFileBytes(file, "/m/loaded.mp3||||||0|0\r\n");
    struct Step {
        const char* what;
        std::function<void(IMediaList*)> change;
        const wchar_t* path;
        // Whether the append raises the count; the return value is S_OK in both cases.
        bool kept;
    };
    // The steps share one list, so their order matters. Once b has replaced the only a, a is new
    // again and the list becomes b, a, which is why the next step finds b taken. Any record of
    // known paths kept beside the items would have to follow removal, replacement, insertion and
    // loading alike.
    const std::vector<Step> steps = {
        {"first", [](IMediaList*) {}, L"/m/a.mp3", true},
        {"again", [](IMediaList*) {}, L"/m/a.mp3", false},
        {"after its removal", [](IMediaList* l) { l->RemoveAt(0); }, L"/m/a.mp3", true},
        {"after it was replaced", [](IMediaList* l) { l->SetItem(0, NewItem(L"/m/b.mp3").get()); }, L"/m/a.mp3",
         true},
        {"the replacement", [](IMediaList*) {}, L"/m/b.mp3", false},
        {"an inserted path", [](IMediaList* l) { l->InsertAt(NewItem(L"/m/c.mp3").get(), 0); }, L"/m/c.mp3", false},
        {"a loaded path", [&](IMediaList* l) { l->Load(netbase::Utf8ToWide(file).c_str()); }, L"/m/loaded.mp3",
         false},
        {"appended while repeats were allowed",
         [](IMediaList* l) {
             // Repeats are allowed for this one append. The path it brings in must still count as
             // known once the setting is off again.
             SetAllowRepeat(true);
             l->AppendPath(L"/m/d.mp3");
             SetAllowRepeat(false);
         },
         L"/m/d.mp3", false},
        {"after all were removed", [](IMediaList* l) { l->RemoveAll(); }, L"/m/b.mp3", true},
    };
    SetAllowRepeat(false);
    auto list = NewList();
    for (const Step& step : steps) {
        step.change(list.get());
        // Taken after the step's own change, so the difference measures the append alone.
        const unsigned before = list->GetCount();
        EXPECT_EQ(list->AppendPath(step.path), S_OK);
        EXPECT_EQ(list->GetCount(), before + (step.kept ? 1 : 0)) << step.what;
    }
}

TEST_F(ListEvents, ListOutsideTheLibraryTellsNobody) {
    auto other = NewList();
    other->AppendPath(L"/m/x.mp3");
    other->SetCurrentIndex(0);
    other->RemoveAt(0);
    EXPECT_TRUE(recorder.events.empty());
    // A list of the library that is not current reaches OnListEvent only.
    ASSERT_EQ(library->AddList(other.get()), S_OK);
    // Drops whatever AddList caused to be recorded, leaving the append's event to stand alone.
    recorder.events.clear();
    other->AppendPath(L"/m/y.mp3");
    EXPECT_EQ(recorder.events, (std::vector<Event>{{"list", 1, 1, -1, 1}}));
}

// Removing the current item leaves -1. Removing one before it lowers the index so that it stays on
// the same item, as 2 becomes 1 when 0 goes; removing a later one changes nothing.
TEST_F(ListEvents, RemoveAtMovesTheCurrentIndex) {
    struct Case {
        int current, remove, after;
    } cases[] = {{1, 1, -1}, {2, 0, 1}, {1, 2, 1}, {-1, 1, -1}};
    for (const auto& c : cases) {
        // The counter survives from case to case, so each refill uses a new path. A path already
        // in the list would be refused, and the refill loop could then run without end.
        static int fresh = 0;
        while (list->GetCount() < 3) list->AppendPath((L"/m/fresh" + std::to_wstring(fresh++) + L".mp3").c_str());
        list->SetCurrentIndexQuiet(c.current);
        recorder.events.clear();
        EXPECT_EQ(list->RemoveAt(c.remove), S_OK);
        EXPECT_EQ(list->GetCurrentIndex(), c.after) << c.current << " " << c.remove;
        // Told while the item is still there.
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events[0], (Event{"list", 2, c.remove, -1, 3}));
        EXPECT_EQ(list->GetCount(), 2u);
        EXPECT_TRUE(list->IsModified());
    }
}

// An insertion at the current index pushes the current item along, from 1 to 2, while one behind
// it leaves the index alone. By the third insertion the count is 5, so position 5 is the end and
// still valid.
TEST_F(ListEvents, InsertAtMovesTheCurrentIndex) {
    list->SetCurrentIndexQuiet(1);
    EXPECT_EQ(list->InsertAt(NewItem(L"/m/a.mp3").get(), 1), S_OK);  // no duplicate check
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->InsertAt(NewItem(L"/m/z.mp3").get(), 3), S_OK);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->InsertAt(NewItem(L"/m/end.mp3").get(), 5), S_OK);
    EXPECT_EQ(PathAt(list.get(), 5), L"/m/end.mp3");
    EXPECT_EQ(recorder.events[0], (Event{"list", 32, 1, -1, 4}));
}

TEST_F(ListEvents, BadIndexesChangeNothing) {
    // The quiet setter sends no event, which the empty record checked at the end depends on.
    list->SetCurrentIndexQuiet(1);
    EXPECT_EQ(list->RemoveAt(3), E_INVALIDARG);
    EXPECT_EQ(list->RemoveAt(-1), E_INVALIDARG);
    // Insertion accepts positions up to and including the count, so with three items 4 is the
    // first bad one, whereas removal already fails at 3.
    EXPECT_EQ(list->InsertAt(NewItem(L"/m/q.mp3").get(), 4), E_INVALIDARG);
    EXPECT_EQ(list->InsertAt(NewItem(L"/m/q.mp3").get(), -1), E_INVALIDARG);
    EXPECT_EQ(list->InsertAt(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(list->SetCurrentIndex(3), E_UNEXPECTED);
    // -1 is a valid value meaning no current item, so -2 is the first one refused below the range.
    EXPECT_EQ(list->SetCurrentIndex(-2), E_UNEXPECTED);
    EXPECT_EQ(list->SetItem(3, NewItem(L"/m/q.mp3").get()), E_UNEXPECTED);
    EXPECT_EQ(list->SetItem(0, nullptr), E_INVALIDARG);
    // Starts as a non-null junk value to prove that a failed GetItem overwrites the output with
    // null; it is compared but not dereferenced.
    IMedia* out = reinterpret_cast<IMedia*>(0x1);
    EXPECT_EQ(list->GetItem(3, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list->SetId(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->SetFileName(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_TRUE(recorder.events.empty());
}

// The two values are the new index and the one before it. The second call sets 1 over 1 and is
// told all the same, so receivers must cope with an event that changes nothing.
TEST_F(ListEvents, SetCurrentIndexAlwaysTells) {
    EXPECT_EQ(list->SetCurrentIndex(1), S_OK);
    EXPECT_EQ(list->SetCurrentIndex(1), S_OK);
    EXPECT_EQ(list->SetCurrentIndex(-1), S_OK);
    const std::vector<Event> expect = {
        {"list", 16, 1, -1, 3}, {"current", 16, 1, -1, 3}, {"list", 16, 1, 1, 3},
        {"current", 16, 1, 1, 3}, {"list", 16, -1, 1, 3}, {"current", 16, -1, 1, 3},
    };
    EXPECT_EQ(recorder.events, expect);
}

// A receiver that removes another item while told of a removal: the item
// asked for goes, not whatever then stands at its old index.
TEST_F(ListEvents, StaleIndexNeverRemovesTheWrongItem) {
    bool once = true;
    recorder.during = [&](int code, IMediaList* l) {
        // The flag is cleared before the nested removal, whose own event would otherwise enter
        // this hook again.
        if (code == kListRemoved && std::exchange(once, false)) l->RemoveAt(0);
    };
    // The removal of c is announced while a, b and c are all present. The hook then takes out a,
    // which moves c from 2 to 1, so the list has to look for the item again instead of trusting
    // index 2; b is what remains.
    EXPECT_EQ(list->RemoveAt(2), S_OK);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(PathAt(list.get(), 0), L"/m/b.mp3");
    recorder.during = nullptr;

    // RemoveItem finds the item wherever it now stands.
    list->AppendPath(L"/m/c.mp3");
    // c is fetched at index 1 and stands at 2 after the insertion. This reference keeps the object
    // alive after its removal, so it can be offered again and refused as no longer in the list.
    ComPtr<IMedia> c;
    list->GetItem(1, c.put());
    list->InsertAt(NewItem(L"/m/new.mp3").get(), 0);
    EXPECT_EQ(list->RemoveItem(c.get()), S_OK);
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(PathAt(list.get(), 0), L"/m/new.mp3");
    EXPECT_EQ(PathAt(list.get(), 1), L"/m/b.mp3");
    EXPECT_EQ(list->RemoveItem(c.get()), E_INVALIDARG);
    EXPECT_EQ(list->RemoveItem(nullptr), E_INVALIDARG);
}

// Items leave one by one from the front, so each event names index 0. The counts 3, 2, 1 show that
// an item is announced before it goes and after the previous one has gone.
TEST_F(ListEvents, RemoveAllTellsEachRemoval) {
    EXPECT_EQ(list->RemoveAll(), S_OK);
    EXPECT_EQ(list->GetCount(), 0u);
    const std::vector<Event> expect = {
        {"list", 2, 0, -1, 3}, {"current", 2, 0, -1, 3}, {"list", 2, 0, -1, 2},
        {"current", 2, 0, -1, 2}, {"list", 2, 0, -1, 1}, {"current", 2, 0, -1, 1},
    };
    EXPECT_EQ(recorder.events, expect);
}

// The fixture's appends left the list modified, so unloading has to write it first. When that
// fails the items stay and no edit is lost. S_FALSE counts as success for the SUCCEEDED macro, so
// a caller has to compare with S_OK.
TEST_F(ListEvents, UnloadSavesFirstAndKeepsItemsWhenThatFails) {
    EXPECT_TRUE(list->IsModified());
    list->SetFileName(L"/nonexistent-folder/l.m3u");
    EXPECT_EQ(list->Unload(), S_FALSE);
    EXPECT_EQ(list->GetCount(), 3u);
    list->SetFileName(L"mine.m3u");
    // Sets the loaded mark so that the IsLoaded check below proves Unload takes it away.
    list->MarkLoaded();
    EXPECT_EQ(list->Unload(), S_OK);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_FALSE(list->IsLoaded());
    EXPECT_FALSE(list->IsModified());
    // Loading it back through the library reads the saved file.
    EXPECT_EQ(library->LoadList(list.get()), S_OK);
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(PathAt(list.get(), 2), L"/m/c.mp3");
}

// With four named lists present, the next one is the fifth and would be list5.m3u. That file
// already exists on disk, so it gets 6, and the list after it gets 7 because 6 is taken.
TEST(MediaLibrary, NewListsGetFreeFileNames) {
    ComPtr<IMediaLibrary> library;
    ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
    const std::string dir = orvo_test::TempDir("library-names");
    Settings()->SetString(L"run.data", netbase::Utf8ToWide(dir).c_str());
    for (int i = 0; i < 4; ++i) {
        auto named = NewList();
        named->SetFileName((L"named" + std::to_wstring(i) + L".m3u").c_str());
        library->AddList(named.get());
    }
    orvo_test::WriteFileBytes(dir + "/list5.m3u", "");
    auto a = NewList(), b = NewList();
    library->AddList(a.get());  // the library then holds five lists
    library->AddList(b.get());
    EXPECT_EQ(std::wstring(a->GetFileName()), L"list6.m3u");
    EXPECT_EQ(std::wstring(b->GetFileName()), L"list7.m3u");
}

}  // namespace

namespace {

// The download list changes on a network thread while the UI thread reads it.
TEST(MediaList, ReadsWhileAnotherThreadChangesTheList) {
    SetAllowRepeat(false);
    auto list = NewList();
    std::atomic<bool> done{false};
    // Of 2000 appends with distinct paths, 1000 are offset by removals and 286 insertions come on
    // top, so the list ends with 1286 items.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            list->AppendPath((L"/m/t" + std::to_wstring(i) + L".mp3").c_str());
            if (i % 2) list->RemoveAt(0);
            if (i % 7 == 0) list->InsertAt(NewItem(L"/m/i" + std::to_wstring(i)).get(), 0);
        }
        done = true;
    });
    while (!done) {
        // The count can be out of date by the next call, since the writer may remove an item in
        // between. A failed GetItem is therefore skipped and not reported.
        const int n = static_cast<int>(list->GetCount());
        // Holds its own reference, so the item stays usable even if the writer removes it from the
        // list at once.
        ComPtr<IMedia> item;
        if (n > 0 && list->GetItem(n - 1, item.put()) == S_OK) {
            EXPECT_NE(item->GetPath(), nullptr);
        }
        // Results are not checked here because the indexes keep moving; these calls are made to
        // overlap with the writer's changes.
        list->SetCurrentIndexQuiet(n / 2);
        list->NextIndex(kPlayLoop);
        list->PrevIndex(kPlayRandom);
    }
    // Must happen before the captured locals go out of scope, and destroying a std::thread that
    // was not joined ends the program.
    writer.join();
    EXPECT_GT(list->GetCount(), 0u);
}

}  // namespace
