// The options dialog's parts that need no widgets: the page list on window
// records and the drawing layer, the check tables and pending settings over
// the real settings store, the association rule in a private freedesktop
// environment with the real xdg-mime, and the recommended lists' signals
// from the real list manager against the fake music service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "core/media_library.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/window_paint.h"
#include "platform/shell/file_types.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "tests/app/settings_recorder.h"
#include "tests/base/script_server.h"
#include "tests/support/private_xdg.h"
#include "ui/options/association_choices.h"
#include "ui/options/big_listbox.h"
#include "ui/options/commend_relay.h"
#include "ui/options/info_button.h"
#include "ui/options/option_settings.h"

using namespace orvo;
using namespace orvo::ui;
using namespace platform;
using namespace std::chrono_literals;

namespace {

ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    // A failure is recorded but the pointer is returned all the same, since ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_EQ(GetConfig(config.put()), S_OK);
    return config;
}

// An id may be entered twice, but a report stops at the first match, so the second key for 2127
// never appears. An indeterminate box and an unknown id both give an empty optional, which callers
// have to check before using the pair.
TEST(CheckTable, ReportsTheFirstEntryOfAnIdByItsState) {
    CheckTable table;
    table.Add(2088, L"main.hide-startup");
    table.Add(2127, L"main.startup-play");
    table.Add(2127, L"main.never-reported");
    struct Case {
        int id;
        CheckState state;
        const wchar_t* key;  // null: nothing reported
        const wchar_t* value;
    } cases[] = {
        {2088, CheckState::kChecked, L"main.hide-startup", L"1"},
        {2088, CheckState::kUnchecked, L"main.hide-startup", L"0"},
        {2088, CheckState::kIndeterminate, nullptr, nullptr},
        {2127, CheckState::kChecked, L"main.startup-play", L"1"},
        {9999, CheckState::kChecked, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto report = table.Report(c.id, c.state);
        if (!c.key) {
            EXPECT_FALSE(report.has_value()) << c.id;
            continue;
        }
        ASSERT_TRUE(report.has_value()) << c.id;
        EXPECT_EQ(report->first, c.key);
        EXPECT_EQ(report->second, c.value);
    }
}

// "1" and "TRUE" read as true; "0", other text such as "yes" and a missing key read as false.
// Loading calls the setter for unchecked entries as well, so a box never keeps an older state.
TEST(CheckTable, LoadsEveryBoxFromItsKeysBooleanReading) {
    ComPtr<IConfig> config = Config();
    config->SetString(L"test.check.one", L"1");
    config->SetString(L"test.check.true", L"TRUE");
    config->SetString(L"test.check.zero", L"0");
    config->SetString(L"test.check.text", L"yes");
    CheckTable table;
    for (const wchar_t* key : {L"test.check.one", L"test.check.true", L"test.check.zero", L"test.check.text",
                               L"test.check.absent"}) {
        // The ids are 1 to 5 in the order of adding, which is also the order in which Load reports
        // them.
        table.Add(static_cast<int>(table.entries().size()) + 1, key);
    }
    std::vector<std::pair<int, bool>> set;
    table.Load(config.get(), [&](int id, bool checked) { set.emplace_back(id, checked); });
    EXPECT_EQ(set, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, false}, {4, false}, {5, false}}));
}

// Set returns true only when it turns unmodified settings into modified ones, so a caller can act
// once per round of changes. Here z=1 gives true, while a=1 and z=0 give false. The second value
// for z replaces the first, and the write goes a=1, z=0 by key.
TEST(PendingSettings, LastReportWinsAndWritesGoInKeyOrder) {
    ComPtr<IConfig> config = Config();
    PendingSettings pending;
    EXPECT_FALSE(pending.modified());
    EXPECT_TRUE(pending.Set(L"test.pending.z", L"1")) << "the first change makes the settings modified";
    EXPECT_FALSE(pending.Set(L"test.pending.a", L"1"));
    EXPECT_FALSE(pending.Set(L"test.pending.z", L"0")) << "ticked, then unticked";
    {
        orvo_test::SettingsRecorder recorder(config.get());
        // Writing clears the modified flag but keeps the pairs, so the next write sends them again
        // along with anything new.
        pending.WriteTo(config.get());
        EXPECT_EQ(recorder.sets, (std::vector<std::wstring>{L"test.pending.a=1", L"test.pending.z=0"}));
    }
    EXPECT_FALSE(pending.modified());
    EXPECT_EQ(pending.pairs().size(), 2u) << "the pairs stay for a later write";
    EXPECT_TRUE(pending.Set(L"test.pending.b", L"1")) << "modified again after a write";
}

// The association keys and choices against the real desktop files.
class Associations : public ::testing::Test {
protected:
    void SetUp() override { xdg_ = orvo_test::MakePrivateXdg("options-assoc"); }
    static std::wstring Key(const wchar_t* key) {
        const wchar_t* value = Config()->GetString(key);
        // A missing key comes back as null, which must not be turned into a wstring; the
        // substitute text makes the comparison fail readably instead.
        return value ? value : L"(none)";
    }
    orvo_test::PrivateXdg xdg_;
};

// The stored keys follow the desktop, never the other way round. All start as "1" and only .mp3 is
// really associated, so the others must drop to "0" and none of them may cause an association.
TEST_F(Associations, KeysAreRewrittenFromTheRealState) {
    ComPtr<IConfig> config = Config();
    for (const AssociationEntry& entry : kAssociationTable) config->SetString(entry.key, L"1");
    ASSERT_TRUE(platform::AssociateExtension(kAssociationType, ".mp3", xdg_.program));
    StoreAssociationState(config.get());
    EXPECT_EQ(Key(L"main.asso-wma"), L"0") << "a key that claimed too much is put right";
    EXPECT_EQ(Key(L"main.asso-mp3"), L"1");
    EXPECT_EQ(Key(L"main.asso-rm"), L"0");
    EXPECT_EQ(Key(L"main.asso-ogg"), L"0");
}

// One choice is kept per extension and the last one wins, so .wma ends as "0". Apply compares each
// choice with the real state: only .mp3 differs and is taken over, while .ogg is already
// associated and .rm and .wma already are not.
TEST_F(Associations, ChoicesAreCarriedOutOnlyWhereTheyDiffer) {
    ASSERT_TRUE(platform::AssociateExtension(kAssociationType, ".ogg", xdg_.program));
    // Taken while .ogg is the only association made, for the comparison at the end of the test.
    const std::string before_ogg = orvo_test::ReadFileBytes(xdg_.MimeAppsPath());
    AssociationChoices choices;
    choices.Choose(".mp3", true);
    choices.Choose(".wma", true);
    choices.Choose(".wma", false);  // ticked and unticked: stays as it was
    choices.Choose(".rm", false);   // not associated: nothing to give back
    choices.Choose(".ogg", true);   // already ours: nothing to do
    EXPECT_EQ(choices.choices(),
              (std::map<std::string, std::string>{{".mp3", "1"}, {".ogg", "1"}, {".rm", "0"}, {".wma", "0"}}));
    // The returned list names only failures, so empty means that every needed change worked.
    EXPECT_TRUE(choices.Apply(xdg_.program).empty());
    EXPECT_TRUE(platform::IsAssociated(kAssociationType, ".mp3"));
    EXPECT_TRUE(platform::IsAssociated(kAssociationType, ".ogg"));
    EXPECT_FALSE(platform::IsAssociated(kAssociationType, ".wma"));
    EXPECT_FALSE(platform::IsAssociated(kAssociationType, ".rm"));

    // A new object, so that the earlier choices are not applied again. Here the choice does differ
    // from the real state, and .ogg is given back.
    AssociationChoices give_back;
    give_back.Choose(".ogg", false);
    EXPECT_TRUE(give_back.Apply(xdg_.program).empty());
    EXPECT_FALSE(platform::IsAssociated(kAssociationType, ".ogg"));
    EXPECT_NE(orvo_test::ReadFileBytes(xdg_.MimeAppsPath()), before_ogg);
}

TEST_F(Associations, AFailedTakeOverIsReported) {
    const char* path = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = path ? path : "";
    setenv("PATH", (xdg_.home + "/no-programs").c_str(), 1);  // no xdg-mime to run
    AssociationChoices choices;
    choices.Choose(".mp3", true);
    const std::vector<std::string> failures = choices.Apply(xdg_.program);
    // Restored before the first ASSERT, because a failing one leaves the test at once and every
    // later test would run without its programs.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(failures.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the extension it is about.
    EXPECT_EQ(failures[0].rfind(".mp3: ", 0), 0u) << failures[0];
    EXPECT_FALSE(platform::IsAssociated(kAssociationType, ".mp3"));
}

// Decides from a row's old and new state bits whether the list manager has to be asked. Moving
// into the checked state requests the list and moving out of it gives the list up; any other
// change is ignored. Suppression silences requests only.
TEST(CommendRows, ChangesAskTheListManagerOnlyAcrossAState) {
    // The check box lives in bits 12 and up of a list view item's state: 0 for no box, 1 for
    // unchecked, 2 for checked. Selection is a separate low bit, so 0x2000 to 0x2002 is a change
    // of selection with the box still at 2.
    constexpr UINT kNoBox = 0, kOff = 1u << 12, kOn = 2u << 12, kSelected = 0x0002;
    struct Case {
        UINT old_state, new_state;
        bool suppressed;
        CommendChange expected;
    } cases[] = {
        {kOff, kOn, false, CommendChange::kRequest},
        {kOff, kOn, true, CommendChange::kNone},           // the page checked it itself
        {kOn, kOff, false, CommendChange::kUnsubscribe},
        {kOn, kOff, true, CommendChange::kUnsubscribe},    // giving up is never suppressed
        {kOn, kOn | kSelected, false, CommendChange::kNone},  // only the selection moved
        {kOff | kSelected, kOff, false, CommendChange::kNone},
        {kNoBox, kOn, false, CommendChange::kRequest},
        {kOn, kNoBox, false, CommendChange::kUnsubscribe},
        {kOn, 3u << 12, false, CommendChange::kNone},      // 2 or more counts as checked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxChange(c.old_state, c.new_state, c.suppressed), c.expected)
            << std::hex << c.old_state << " -> " << c.new_state << " " << c.suppressed;
    }
}

// The ok flag separates only the two kDone rows. A row fresh from the index carries the same text
// as one that was fetched successfully.
TEST(CommendRows, StatusTexts) {
    using Kind = CommendEvent::Kind;
    struct Case {
        Kind kind;
        bool ok;
        const wchar_t* text;
    } cases[] = {
        {Kind::kIndex, false, L"已获取"},      {Kind::kRequested, false, L"正在获取..."},
        {Kind::kIndexFailed, false, L"获取定制列表失败，请检查网络连接后重试。"},
        {Kind::kDone, true, L"已获取"},        {Kind::kDone, false, L"获取失败"},
        {Kind::kUnsubscribed, false, L"未获取"},
    };
    for (const Case& c : cases) {
        CommendEvent event;
        event.kind = c.kind;
        event.ok = c.ok;
        EXPECT_STREQ(CommendStatusText(event), c.text);
    }
}

// A window of the test thread that takes the relay's posts.
class RelayWindow : public WindowImpl {
public:
    // From the range that Windows leaves to applications, so it cannot be mistaken for a system
    // message.
    static constexpr UINT kMessage = WM_APP + 40;
    // A message-only window: never shown, it exists to receive posts on the thread that made it.
    RelayWindow() { Create(L"orvo.test.RelayWindow", HWND_MESSAGE); }
    // The destructor body runs before the members are destroyed, so the window goes first and the
    // relay after it. The relay therefore has to cope with a window that no longer exists.
    ~RelayWindow() override { DestroyWindow(); }
    std::unique_ptr<CommendRelay> relay;
    std::vector<CommendEvent> events;
    int posts = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg != kMessage) return WindowImpl::WindowProc(msg, wparam, lparam);
        // The message is only a signal that something is waiting; its parameters are ignored. The
        // events are taken from the relay, as many as there are, so posts and events need not
        // match one to one.
        ++posts;
        // The window exists before its relay is made and may outlive it, so a post can arrive with
        // nothing to take from.
        if (relay) {
            for (CommendEvent& event : relay->Take()) events.push_back(std::move(event));
        }
        return 0;
    }
};

// Pumps the test thread's queue until `done` or ten seconds pass.
template <class Done>
bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG msg;
        // One message is handled per check, so pumping stops as soon as the condition holds.
        // Posted events reach the window only while this loop runs, which lets a test send several
        // requests before seeing any result.
        if (PeekMessage(&msg, PM_REMOVE)) {
            DispatchMessage(&msg);
        } else {
            // Gives the processor away while the answers are on their way from another thread.
            std::this_thread::sleep_for(2ms);
        }
    }
    return true;
}

// The first list can be fetched and the second answers 404, which gives the relay one success and
// one failure to pass on.
const char kService[] = R"({
  "index": {"lists": [
    {"title": "热门", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "经典", "link": "/xml/gone.xml", "unique_id": "2", "count": "7"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}]},
  "answers": {"/xml/gone.xml": {"status": 404}}
})";

// Follows the signals from the index to the fetched lists. They may be raised on the manager's bot
// thread, but the window collects them on the test thread while it pumps.
TEST(CommendRelay, TheManagersSignalsArriveAsCopiesOnTheWindowsThread) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(server.port(), 0);
    // Declared before the window, so the window and its relay are destroyed first and the relay
    // never outlives the manager it is connected to.
    online::list_mnger manager;
    RelayWindow window;
    ASSERT_NE(window.hwnd(), nullptr);
    window.relay = std::make_unique<CommendRelay>(window.hwnd(), RelayWindow::kMessage);
    // Connected before the first request, or the index signal could pass unheard.
    window.relay->Connect(&manager);

    ASSERT_TRUE(manager.request_all_lists(server.Url("/xml/list.xml")));
    ASSERT_TRUE(PumpUntil([&] { return !window.events.empty(); }));
    ASSERT_EQ(window.events[0].kind, CommendEvent::Kind::kIndex);
    // A reference into the window's events: it holds until the clear below, because nothing is
    // pumped in between and so no event is added.
    const std::vector<CommendRow>& rows = window.events[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, L"1");
    EXPECT_EQ(rows[0].name, L"热门");
    EXPECT_EQ(rows[0].count, L"2");
    EXPECT_EQ(rows[1].number, L"2");
    EXPECT_EQ(rows[1].count, L"7");
    window.events.clear();

    // Rows are requested by position from 0, while the number shown in a row starts at 1.
    ASSERT_TRUE(manager.request_list(0));
    ASSERT_TRUE(manager.request_list(1));
    // Row 1 is given up right after being requested. Its failure is still reported, so that row
    // ends with three events and row 0 with two.
    manager.unsubscribe(1);
    ASSERT_TRUE(PumpUntil([&] {
        int done = 0;
        // Failed fetches end in kDone too, so two of them mean that both requests have been
        // answered.
        for (const auto& e : window.events) done += e.kind == CommendEvent::Kind::kDone;
        return done == 2;
    }));
    // Each row's events come in order; the answers, from the bot thread, may
    // come between this thread's requests and giving up.
    std::map<int, std::vector<std::wstring>> rows_events;
    for (const auto& e : window.events) rows_events[e.index].push_back(CommendStatusText(e));
    ASSERT_EQ(rows_events.size(), 2u);
    EXPECT_EQ(rows_events[0], (std::vector<std::wstring>{L"正在获取...", L"已获取"}));
    std::vector<std::wstring>& second = rows_events[1];
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], L"正在获取...");
    // Giving up and failing may come in either order, so these two are sorted before they are
    // compared; the request stays first and is left alone. Strings sort by code point, and 未
    // (U+672A) comes before 获 (U+83B7).
    std::sort(second.begin() + 1, second.end());
    EXPECT_EQ(second[1], L"未获取");
    EXPECT_EQ(second[2], L"获取失败");
    // The relay is dropped first, so the removals below are not passed on to the window.
    window.relay.reset();
    ComPtr<IMediaLibrary> library;
    ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
    // Runs from the end so that a removal does not shift the lists still to be looked at.
    for (int i = static_cast<int>(library->GetCount()) - 1; i >= 0; --i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(i, list.put())) && list->GetType() == kWebList) library->RemoveList(list.get());
    }
}

// Stresses the moment at which a page closes. No messages are pumped during the rounds, so posts
// are still queued when a window goes, and requests from earlier rounds may be answered during
// later ones. The manager has to remain usable for the last relay.
TEST(CommendRelay, APageClosingWhileAnswersArriveLosesNothingAndWaitsForNobody) {
    // Answers come slowly and often; the relay and its window go while they do.
    orvo_test::ScriptServer server(R"({"index": {"lists": [{"title": "慢", "link": "/xml/1.xml", "count": "1"}]},
        "answers": {"/xml/list.xml": {"delay": 20}}})",
                                   "kelda.py");
    ASSERT_NE(server.port(), 0);
    online::list_mnger manager;
    for (int round = 0; round < 5; ++round) {
        auto window = std::make_unique<RelayWindow>();
        window->relay = std::make_unique<CommendRelay>(window->hwnd(), RelayWindow::kMessage);
        window->relay->Connect(&manager);
        for (int i = 0; i < 4; ++i) manager.request_all_lists(server.Url("/xml/list.xml"));
        // The pauses of 0, 10, 20, 30 and 40 ms move the closing to different points of the
        // answers' arrival.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
        window.reset();  // posts still on their way are dropped with the window
    }
    RelayWindow last;
    last.relay = std::make_unique<CommendRelay>(last.hwnd(), RelayWindow::kMessage);
    last.relay->Connect(&manager);
    manager.request_all_lists(server.Url("/xml/list.xml"));
    // A new relay on the same manager still hears the index, so the closed ones have not blocked
    // or broken it.
    EXPECT_TRUE(PumpUntil([&] { return !last.events.empty(); }));
}

// A top-level window record that keeps the page list's notifications.
class ListParent : public WindowImpl {
public:
    ListParent() {
        RECT rect{0, 0, 400, 300};
        Create(L"orvo.test.ListParent", nullptr, L"", WS_POPUP, 0, &rect);
    }
    ~ListParent() override { DestroyWindow(); }
    // For a list: the control's id, the code, the new index and the old one. For a colour change
    // the third value is the colour and the fourth is always 0.
    std::vector<std::tuple<UINT_PTR, UINT, int, int>> notes;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_NOTIFY) {
            // Every notification starts with an NMHDR, so the code can be read before the full
            // type is known. The code then decides which structure the pointer is cast to; the
            // wrong one would read unrelated fields.
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->code == IBN_COLORCHANGE) {
                const auto* note = reinterpret_cast<const NMINFOBUTTON*>(lparam);
                notes.emplace_back(wparam, note->hdr.code, static_cast<int>(note->color), 0);
            } else {
                const auto* note = reinterpret_cast<const NMBIGLISTBOX*>(lparam);
                notes.emplace_back(wparam, note->hdr.code, note->new_index, note->old_index);
            }
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Five rows of 24 take up 120 of the list's 252 pixels, which leaves an empty area below them to
// click on and to look at.
class BigListbox : public ::testing::Test {
protected:
    void SetUp() override {
        RECT rect{10, 8, 110, 260};
        ASSERT_NE(list_.CreateList(parent_.hwnd(), rect, 102), nullptr);
        for (const wchar_t* name : {L"常规", L"歌词", L"定制列表", L"文件关联", L"关于"}) list_.AddItem(name);
    }
    COLORREF Pixel(int x, int y) {
        // Forces the pending repaint, since the pixel would otherwise show the list as it was
        // before the last change.
        UpdateWindow(list_.hwnd());
        HDC dc = GetDC(list_.hwnd());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list_.hwnd(), dc);
        return c;
    }
    // Selection happens on the press, so no release is sent. The y value is relative to the list,
    // not to its parent.
    void Click(int y) { list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y)); }

    // Declared before the list so that the child control is destroyed while its parent still
    // exists.
    ListParent parent_;
    CBigListbox list_;
};

TEST_F(BigListbox, TheSelectedRowIsFilledAndBorderedAndTheParentHears) {
    list_.SetSelection(4);
    // Exactly one note: list 102, the code 1, the new index 4, and -1 as the old index because
    // nothing was selected before.
    EXPECT_EQ(parent_.notes, (std::vector<std::tuple<UINT_PTR, UINT, int, int>>{{102, 1u, 4, -1}}));
    EXPECT_EQ(Pixel(4, 4 * 24 + 12), CBigListbox::kSelectedFill);
    EXPECT_EQ(Pixel(0, 4 * 24 + 12), CBigListbox::kSelectedBorder);
    // The fifth row covers y = 96 to 119, so these two checks hit its top and bottom border lines.
    EXPECT_EQ(Pixel(50, 4 * 24), CBigListbox::kSelectedBorder);
    EXPECT_EQ(Pixel(50, 5 * 24 - 1), CBigListbox::kSelectedBorder);
    EXPECT_EQ(Pixel(4, 3 * 24 + 12), RGB(255, 255, 255)) << "other rows stay white";
    EXPECT_EQ(Pixel(4, 6 * 24), RGB(255, 255, 255)) << "below the rows";
    // The row's text is light on the fill: its brightest ink is near white.
    int brightest = 0;
    for (int y = 4 * 24 + 2; y < 5 * 24 - 2; ++y) {
        for (int x = 2; x < 98; ++x) {
            const COLORREF c = Pixel(x, y);
            // The smallest channel tells how near a pixel is to white, as one strong colour alone
            // keeps it low. Adding 0 turns the byte into an int, so that both arguments of max
            // have the same type.
            brightest = std::max(brightest, std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) + 0);
        }
    }
    EXPECT_GT(brightest, 200);
}

// A click picks row y / 24 if there is such a row: 49 gives row 2, and 119 gives row 4. 120 would
// be row 5, which does not exist. -1 needs its own check, as integer division would turn -1 / 24
// into row 0. Clicking the selected row again sends no note.
TEST_F(BigListbox, ClicksPickRowsOnlyWithinTheItems) {
    list_.SetSelection(0);
    // Drops the note from the starting selection, so the counts below concern clicks only.
    parent_.notes.clear();
    struct Case {
        int y;
        int selection;  // afterwards
        bool heard;
    } cases[] = {
        {2 * 24 + 1, 2, true},
        {2 * 24 + 23, 2, false},  // the same row again
        {5 * 24, 2, false},       // just below the fifth row
        {5 * 24 + 100, 2, false},
        {-1, 2, false},
        {0, 0, true},
        {4 * 24 + 23, 4, true},
    };
    int heard = 0;
    for (const Case& c : cases) {
        Click(c.y);
        EXPECT_EQ(list_.selection(), c.selection) << c.y;
        heard += c.heard;
        EXPECT_EQ(static_cast<int>(parent_.notes.size()), heard) << c.y;
    }
    // The click before this one selected row 0, hence 0 as the old index.
    EXPECT_EQ(parent_.notes.back(), std::make_tuple(UINT_PTR{102}, 1u, 4, 0));
}

}  // namespace

namespace {

class InfoButton : public ::testing::Test {
protected:
    void SetUp() override {
        RECT rect{10, 10, 110, 33};
        ASSERT_NE(button_.CreateButton(parent_.hwnd(), rect, 1155, L"普通"), nullptr);
    }
    COLORREF Pixel(int x, int y) {
        UpdateWindow(button_.hwnd());
        HDC dc = GetDC(button_.hwnd());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(button_.hwnd(), dc);
        return c;
    }
    // The colour notes the parent heard, as the lyrics page writes them.
    std::vector<std::wstring> Notes() const {
        std::vector<std::wstring> notes;
        for (const auto& [id, code, color, unused] : parent_.notes) {
            // The code is unsigned in the header, so it is cast to int to read as -100 and not as
            // a number above four billion. The colour likewise returns to unsigned, because the
            // parent kept it as an int.
            notes.push_back(std::to_wstring(id) + L" " + std::to_wstring(static_cast<int>(code)) + L" " +
                            ColorSettingText(static_cast<unsigned>(color)));
        }
        return notes;
    }
    ListParent parent_;
    CInfoButton button_;
};

// The square is checked from the outside in: an outline at offset 0, a second one at 1, then the
// colour from 2 to n - 3, with the outlines again at n - 2 and n - 1. Offset n is already outside.
TEST_F(InfoButton, TheFirstColourTakesTheCaptionAndShowsInTheSquare) {
    EXPECT_EQ(GetWindowText(button_.hwnd()), L"普通");
    // The first colour moves the window text into the caption and empties the window text, so the
    // plain button drawing has no text of its own to show.
    button_.SetColor(RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(button_.caption(), L"普通");
    EXPECT_EQ(GetWindowText(button_.hwnd()), L"") << "the button's own text is cleared";
    const int l = CInfoButton::kSquareLeft, t = CInfoButton::kSquareTop, n = CInfoButton::kSquareSize;
    EXPECT_NE(Pixel(l, t), RGB(0x12, 0x34, 0x56)) << "the outline";
    EXPECT_NE(Pixel(l + 1, t + 1), RGB(0x12, 0x34, 0x56)) << "the inner outline in the face colour";
    EXPECT_EQ(Pixel(l + 2, t + 2), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(Pixel(l + n - 3, t + n - 3), RGB(0x12, 0x34, 0x56));
    EXPECT_NE(Pixel(l + n - 2, t + n - 2), RGB(0x12, 0x34, 0x56));
    EXPECT_NE(Pixel(l + n, t + 5), RGB(0x12, 0x34, 0x56));
    // The window text is empty by now, so taking the caption again here would lose it.
    button_.SetColor(RGB(1, 2, 3));
    EXPECT_EQ(button_.caption(), L"普通") << "taken once";
}

// Choose receives a pointer to the chosen colour, or null when the chooser was cancelled, and
// returns true only if the colour changed. SetColor sends no note itself, so the parent has heard
// nothing until the last call.
TEST_F(InfoButton, OnlyADifferentColourIsReported) {
    button_.SetColor(0x00FFFFFF);
    const COLORREF same = 0x00FFFFFF, other = RGB(0xAB, 0xCD, 0xEF);
    EXPECT_FALSE(button_.Choose(nullptr)) << "cancelled";
    EXPECT_FALSE(button_.Choose(&same));
    EXPECT_TRUE(parent_.notes.empty());
    EXPECT_TRUE(button_.Choose(&other));
    EXPECT_EQ(button_.color(), other);
    // RGB(0xAB, 0xCD, 0xEF) keeps red in the lowest byte, so as a number it reads 0xefcdab.
    EXPECT_EQ(Notes(), std::vector<std::wstring>{L"1155 -100 0xefcdab"});
    EXPECT_EQ(Pixel(CInfoButton::kSquareLeft + 5, CInfoButton::kSquareTop + 5), other);
}

// The number is written without leading zeros, so pure red is "0xff" and black "0x0". All 32 bits
// are kept: the top byte is not masked off.
TEST(ColorSettingText, LowByteRedAsHex) {
    EXPECT_EQ(ColorSettingText(0), L"0x0");
    EXPECT_EQ(ColorSettingText(RGB(255, 0, 0)), L"0xff");
    EXPECT_EQ(ColorSettingText(0xFFFFFFFFu), L"0xffffffff");
}

}  // namespace
