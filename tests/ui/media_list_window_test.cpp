// The play-list and library window and its tree on Qt's offscreen platform,
// over the real media library and settings in a temporary folder and the
// default theme: the tree's order, library events and menu greying; the
// window's creation, placement, splitter, sizing borders, close request and
// destruction; renaming; and the online lists and searches against the fake
// music service on 127.0.0.1 with the real music client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/list_mnger.h"
#include "online/service_addresses.h"
#include "platform/gdi/dc.h"
#include "platform/msgbox/message_box.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"
#include "tests/base/script_server.h"
#include "tests/support/test_support.h"
#include "tests/support/refusing_port.h"
#include "ui/medialist/frame_media_list.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;
using namespace std::chrono_literals;

namespace {

// Labels and list names are UTF-16 in the program, while the expected trees and failure messages
// here are UTF-8, so text crosses through this pair at the edge of a comparison.
std::wstring Wide(const std::string& s) { return netbase::Utf8ToWide(s); }
std::string N(const std::wstring& w) { return netbase::WideToUtf8(w); }

// The settings store lives while someone holds it; the tests hold it as
// the program's controller does.
ComPtr<IConfig> Config() {
    // The lambda runs at the first call, so the store is fetched once for the whole process. The
    // holder sits on the heap and is not deleted, which keeps its reference from being released by
    // a static destructor while other code may still use the settings.
    static ComPtr<IConfig>* kept = [] {
        auto* config = new ComPtr<IConfig>;
        GetConfig(config->put());
        return config;
    }();
    return *kept;
}

// Stands in for the main window: records the commands it receives.
class Owner : public WindowImpl {
public:
    // Destroying the window here, not in the base destructor, means that messages sent during
    // destruction still reach this override while the commands vector is alive.
    ~Owner() override { DestroyWindow(); }
    std::vector<int> commands;

protected:
    // The low word of wparam is the command number; the high word, a notification code, is
    // dropped. The message still goes on to the base class after it is recorded.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_COMMAND) commands.push_back(LOWORD(wparam));
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// A host for the tree alone: reflects notifications back to it.
class TreeHost : public WindowImpl {
public:
    ~TreeHost() override { DestroyWindow(); }

protected:
    // The notification goes back to the control that sent it as OCM_NOTIFY with its parameters
    // unchanged, and the control's own answer is returned. That matters for notifications whose
    // result decides something, such as those around label editing.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lparam);
            return platform::SendMessage(hdr->hwndFrom, OCM_NOTIFY, wparam, lparam);
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Data for the fake service. The two songs are what a search finds, so a result list is expected
// to hold 2 items. The index names two lists, fetched by their links. The titles are longer than
// the names the tests look for: 热门歌曲 is expected in the tree as 热门, and 甲歌曲 as 甲. The last list
// answer carries two groups, the second without songs, for the tests that count groups.
const char kService[] = R"({
  "songs": [
    {"songName": "一", "singerName": "甲", "albumName": "A", "songPath": "s/1.mp3", "songFileName": "1.mp3"},
    {"songName": "二", "singerName": "乙", "albumName": "B", "songPath": "s/2.mp3", "songFileName": "2.mp3"}],
  "index": {"lists": [
    {"title": "热门歌曲", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "新歌主打歌", "link": "/xml/2.xml", "unique_id": "2", "count": "1"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门歌曲", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}],
    "/xml/2.xml": [{"title": "新歌主打歌", "songs": [{"title": "c", "link": "m/c.mp3"}]}],
    "/xml/both.xml": [{"title": "甲歌曲", "songs": [{"title": "x", "link": "m/x.mp3"}]},
                      {"title": "乙", "songs": []}]}
})";

// Base of the window tests: it loads the theme, empties the library, resets the settings the
// window reads and creates an owner window. A test adds lists with AddList first and then calls
// Open, because the window fills its tree from the library as it is created.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // Per test: ctest runs each test in its own process, several at once,
        // and a folder named before any test runs would be shared and wiped.
        Config()->SetString(L"run.data", Wide(orvo_test::TempDir("medialist-data")).c_str());
        ASSERT_EQ(Skin::GetSkinMgr(skins.put()), S_OK);
        ASSERT_EQ(skins->LoadTheme(ORVO_DEFAULT_THEME), S_OK);
        ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
        ClearLibrary();
        // Tests that run in one process share the settings store, so a place or a time left by an
        // earlier test would change what the next window does.
        for (const wchar_t* key : {L"ui.place-medialist", L"ml.query-rss-time", L"ml.notfirst", L"ml.query-rss",
                                   L"ml.query-rss-strtime", L"ui.staytop"})
            Config()->RemovePrefix(key);
        // Lists of the day are never due unless a test says so.
        Config()->SetString(L"ml.query-rss-time", std::to_wstring(std::time(nullptr)).c_str());
        RECT place{0, 0, 200, 100};
        ASSERT_TRUE(owner.Create(L"test.medialist.owner", nullptr, L"owner", 0, 0, &place));
    }
    // The window goes before the lists, because its destruction saves and unloads lists of the
    // library and should still find them there.
    void TearDown() override {
        frame.reset();
        ClearLibrary();
    }
    void ClearLibrary() {
        // The current mark is taken away first, so that no removal below hits the current list.
        // The loop then removes index 0 until the count reaches zero, as the lists behind it move
        // up.
        library->SetCurrentIndex(-1);
        while (library->GetCount() > 0) {
            ComPtr<IMediaList> list;
            library->GetList(0, list.put());
            library->RemoveList(list.get());
        }
    }
    // The types used throughout are 0 for a user's list, 1 for a web list, 2 for a search result,
    // 3 for the web favourites box and 4 for the download list. Items are made-up paths, 0.mp3
    // upwards. The file name comes from the name alone, so two lists of one name but different
    // types share it.
    ComPtr<IMediaList> AddList(int type, const wchar_t* name, int items = 0, const wchar_t* id = L"") {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetName(name);
        list->SetType(type);
        list->SetId(id);
        list->SetFileName((std::wstring(name) + L".m3u").c_str());
        for (int i = 0; i < items; ++i) list->AppendPath((L"/music/" + std::to_wstring(i) + L".mp3").c_str());
        // The list is declared loaded once its items are in and before the library gets it, so the
        // items appended above stand as its content without any file being read.
        list->MarkLoaded();
        library->AddList(list.get());
        return list;
    }
    // Constructing the frame and creating its window are two steps, so a test that must connect to
    // signals in between does both itself. The short spin lets queued messages and first paints
    // run. A test that reopens should reset the frame beforehand, since the assignment destroys an
    // old frame only after the new one has been constructed.
    HWND Open() {
        frame = std::make_unique<FrameMediaList>(owner.hwnd());
        HWND hwnd = frame->CreateLibraryWindow(nullptr);
        Spin();
        return hwnd;
    }
    // Labels depth first, children after a blank per level.
    std::string Tree(HWND tree, HTREEITEM first = nullptr, int depth = 0) {
        std::string out;
        // A null first item means the whole tree. The recursion passes a child it has just found
        // to exist, so it cannot fall back to the root and loop. A root with one list gives "本地音乐;
        // 甲;", the blank before 甲 being its depth of 1.
        for (HTREEITEM i = first ? first : TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) {
            out += std::string(static_cast<size_t>(depth), ' ') + N(TreeView_GetItemText(tree, i)) + ";";
            if (HTREEITEM child = TreeView_GetChild(tree, i)) out += Tree(tree, child, depth + 1);
        }
        return out;
    }
    // Gives a child control's rectangle in the frame's client coordinates, the same ones the skin
    // shapes use, so that a control's edge can be compared directly with the splitter's.
    RECT ClientRectOf(int id) {
        RECT rc;
        GetWindowRect(GetDlgItem(frame->hwnd(), id), &rc);
        POINT a{rc.left, rc.top}, b{rc.right, rc.bottom};
        ScreenToClient(frame->hwnd(), &a);
        ScreenToClient(frame->hwnd(), &b);
        return RECT{static_cast<LONG>(a.x), static_cast<LONG>(a.y), static_cast<LONG>(b.x), static_cast<LONG>(b.y)};
    }
    RECT Client() {
        RECT rc;
        GetClientRect(frame->hwnd(), &rc);
        return rc;
    }
    QWidget* Widget() { return WidgetOfWindow(frame->hwnd()); }
    void Spin(int ms = 30) { QTest::qWait(ms); }
    // Polls in steps of 20 ms while the event loop runs, 250 steps for the default 5000 ms. Only
    // the nominal waits are counted, so a slow machine gets more real time. The last check after
    // the loop catches a condition that came true during the final wait.
    template <class F>
    bool SpinUntil(F done, int ms = 5000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (done()) return true;
            QTest::qWait(20);
        }
        return done();
    }

    ComPtr<Skin::ISkinMgr> skins;
    ComPtr<IMediaLibrary> library;
    Owner owner;
    // Declared last so that it is destroyed first, before the owner window whose handle it was
    // given and before the library.
    std::unique_ptr<FrameMediaList> frame;
};

// ---- the tree alone ----------------------------------------------------------

class LibraryTree : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        RECT place{0, 0, 200, 300};
        ASSERT_TRUE(host.Create(L"test.libtree.host", nullptr, L"host", 0, 0, &place));
        // For a child window the menu argument carries the control's identifier, here 51, the
        // number the tree also has in the real window. The host must exist by now, as it is the
        // parent that sends the notifications back.
        control = CreateWindowEx(0, WC_TREEVIEW, L"", WS_CHILD | WS_VISIBLE | TVS_EDITLABELS, 0, 0, 200, 300,
                                 host.hwnd(), reinterpret_cast<void*>(51), nullptr, nullptr);
        ASSERT_TRUE(tree.Attach(control));
        ShowWindow(host.hwnd(), SW_SHOW);
    }
    TreeHost host;
    HWND control = nullptr;
    LibTreeView tree;
};

// In the first case the identifiers arrive as 3, 2, 1, 2 and empty. The 2 goes before the 3 and
// the 1 before the 2; the second 2 goes behind its equal but before the 3, and the empty one sorts
// in front of them all. That gives e, a, b, b2, c. The local root shows even where no user list
// was added, while the other roots come with their first list.
TEST_F(LibraryTree, ListsGoUnderTheirRootsInTheirOrder) {
    struct Step {
        int type;
        const wchar_t* name;
        const wchar_t* id;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string tree;
    } cases[] = {
        {"web lists by ascending identifier, equals in arrival order",
         {{1, L"c", L"3"}, {1, L"b", L"2"}, {1, L"a", L"1"}, {1, L"b2", L"2"}, {1, L"e", L""}},
         "本地音乐;网络音乐; e; a; b; b2; c;"},
        {"user lists above the download list, which goes last",
         {{0, L"甲", L""}, {4, L"下载管理", L""}, {0, L"乙", L""}, {0, L"丙", L""}},
         "本地音乐; 甲; 乙; 丙; 下载管理;"},
        {"roots appear in the order their first list came",
         {{3, L"我的最爱", L""}, {2, L"搜", L""}, {0, L"甲", L""}},
         "本地音乐; 甲;网络音乐盒; 我的最爱;搜索结果; 搜;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a control and a view of its own, so its tree starts without the items of
        // the case before.
        HWND own = CreateWindowEx(0, WC_TREEVIEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, host.hwnd(),
                                  reinterpret_cast<void*>(61), nullptr, nullptr);
        LibTreeView fresh;
        ASSERT_TRUE(fresh.Attach(own));
        // Keeps a reference to each list until the tree has been compared, independent of the
        // library's own.
        std::vector<ComPtr<IMediaList>> lists;
        for (const Step& s : c.steps) {
            lists.push_back(AddList(s.type, s.name, 0, s.id));
            EXPECT_NE(fresh.AddList(s.type, s.name, lists.back().get()), nullptr);
        }
        EXPECT_EQ(Tree(own), c.tree);
        EXPECT_EQ(fresh.FindChildByName(0, L"nobody"), nullptr);
        DestroyWindow(own);
        ClearLibrary();
    }
}

// Items are put into the tree by hand, since adding a list to the library does not add one here.
// Everything after that goes through the library alone, so the tree can learn of a changed,
// replaced or removed list only from the library's events.
TEST_F(LibraryTree, LibraryEventsMoveTheMarkReplaceAndRemoveItems) {
    ComPtr<IMediaList> a = AddList(0, L"甲", 1), b = AddList(0, L"乙", 1);
    HTREEITEM item_a = tree.AddList(0, L"甲", a.get());
    HTREEITEM item_b = tree.AddList(0, L"乙", b.get());
    library->SetCurrentList(a.get());
    EXPECT_EQ(tree.current_item(), item_a);
    library->SetCurrentList(b.get());
    EXPECT_EQ(tree.current_item(), item_b);
    // Replaced: the item now carries the new list.
    ComPtr<IMediaList> c = AddList(0, L"丙", 1);
    ComPtr<IMediaList> old;
    int index = -1;
    // SetList works by position, so the index is looked up by comparing pointers. It stays -1 if
    // the list is not there, and the assertion below stops the test before that value is used.
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> l;
        library->GetList(static_cast<int>(i), l.put());
        if (l.get() == a.get()) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0);
    ASSERT_EQ(library->SetList(index, c.get(), old.put()), S_OK);
    EXPECT_EQ(tree.ListOf(item_a), c.get());
    // Removed: the item goes, the current mark with it.
    library->RemoveList(b.get());
    // The first item keeps the label 甲 although it now carries the list named 丙: a replacement
    // changes the list behind the item and leaves its text alone.
    EXPECT_EQ(Tree(control), "本地音乐; 甲;");
    EXPECT_EQ(tree.current_item(), nullptr);
}

// The answer is either a set of command numbers to grey or no value at all, and no value differs
// from an empty set. The numbers are compared as vectors, so their order counts too. The
// favourites list has the same type 0 as the ordinary user list but greys more, so its name makes
// the difference.
TEST_F(LibraryTree, TheMenuIsGreyedByWhatWasHit) {
    ComPtr<IMediaList> mine = AddList(0, L"甲"), fav = AddList(0, L"我的最爱"), dl = AddList(4, L"下载管理");
    ComPtr<IMediaList> web = AddList(1, L"网"), box = AddList(3, L"盒"), found = AddList(2, L"搜");
    HTREEITEM i_mine = tree.AddList(0, L"甲", mine.get()), i_fav = tree.AddList(0, L"我的最爱", fav.get());
    HTREEITEM i_dl = tree.AddList(4, L"下载管理", dl.get()), i_web = tree.AddList(1, L"网", web.get());
    HTREEITEM i_box = tree.AddList(3, L"盒", box.get()), i_found = tree.AddList(2, L"搜", found.get());
    using Ids = std::vector<int>;
    // The cases are built after the lists are in the tree, because roots 1, 2 and 3 exist only
    // once a list has gone under them. A root that was not found would be null and silently repeat
    // the first case.
    struct Case {
        const char* what;
        HTREEITEM hit;
        std::optional<Ids> greyed;
    } cases[] = {
        {"nothing", nullptr, Ids{50043}},
        {"root 0", tree.FindRootItem(0), Ids{50043, 40021, 40023, 50091}},
        {"root 1", tree.FindRootItem(1), std::nullopt},
        {"root 2", tree.FindRootItem(2), std::nullopt},
        {"root 3", tree.FindRootItem(3), std::nullopt},
        {"user list", i_mine, Ids{50091, 40023}},
        {"favourites", i_fav, Ids{50091, 40023, 50043, 40021}},
        {"downloads", i_dl, Ids{50091, 40023, 50043, 40021}},
        {"web list", i_web, Ids{50043, 40021, 40017, 40023}},
        {"web favourites box", i_box, Ids{50043, 40021, 40017, 40023, 50091}},
        {"search result", i_found, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tree.MenuGreying(c.hit), c.greyed) << c.what;
}

TEST_F(LibraryTree, TheCurrentListIsSelectedAlsoWhenItIsTheDownloadList) {
    ComPtr<IMediaList> mine = AddList(0, L"甲"), dl = AddList(4, L"下载管理");
    tree.AddList(0, L"甲", mine.get());
    HTREEITEM item = tree.AddList(4, L"下载管理", dl.get());
    // Making a list current in the library moves the mark; the selection follows with the separate
    // call to SelectCurrentList. SelectedList must then lead from the selected item back to the
    // same list object.
    library->SetCurrentList(dl.get());
    tree.SelectCurrentList();
    EXPECT_EQ(TreeView_GetSelection(control), item);
    EXPECT_EQ(tree.SelectedList(), dl.get());
}

TEST_F(LibraryTree, TheFocusedRowAndTheOthersTakeTheThemeColours) {
    ComPtr<IMediaList> a = AddList(0, L"甲"), b = AddList(0, L"乙");
    tree.AddList(0, L"甲", a.get());
    HTREEITEM item_b = tree.AddList(0, L"乙", b.get());
    // The rows lie under a root, so without expanding it there would be no visible row to take a
    // colour from.
    tree.ExpandRoots();
    TreeView_SelectItem(control, item_b);
    QWidget* widget = WidgetOfWindow(control);
    widget->activateWindow();
    widget->setFocus();
    Spin(50);
    const QImage image = widget->grab().toImage();
    // TRUE asks for the rectangle of the label alone, not of the whole row, so one pixel inside
    // its left edge lies on the label's background before the text starts.
    const RECT rb = TreeView_GetItemRect(control, item_b, TRUE);
    // Turns Qt's pixel format into a COLORREF, which keeps red in the lowest byte, so that it can
    // be compared with the colours the tree reports.
    auto colour = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    };
    // The focused row's label in the focus colours, the empty part in the tree's.
    const int y = (rb.top + rb.bottom) / 2;
    // Whether a window receives the focus depends on the Qt platform in use. The focus colour is
    // checked only if the tree really has it, while the background check below holds either way:
    // the point 195, 290 is near the lower right corner of a control of 200 by 300, far from the
    // few rows.
    if (widget->hasFocus()) {
        EXPECT_EQ(colour(rb.left + 1, y), tree.colour(LibTreeView::kFocusBack));
    }
    EXPECT_EQ(colour(195, 290), tree.colour(LibTreeView::kBack));
}

// ---- the window ---------------------------------------------------------------

TEST_F(Library, CreationFillsTheTreeOpensItsRootsAndShowsTheCurrentList) {
    ComPtr<IMediaList> mine = AddList(0, L"甲", 3), other = AddList(0, L"乙", 1), dl = AddList(4, L"下载管理");
    library->SetCurrentList(mine.get());
    ASSERT_NE(Open(), nullptr);
    HWND tree = frame->tree().hwnd();
    // The web favourites box was not added by the test; creating the window puts it into the
    // library and the tree. The user's lists keep their order and the download list stays at the
    // end of its root.
    EXPECT_EQ(Tree(tree), "本地音乐; 甲; 乙; 下载管理;网络音乐盒; 我的最爱;");
    for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) {
        TVITEMW state;
        state.mask = TVIF_STATE | TVIF_HANDLE;
        state.hItem = root;
        TreeView_GetItem(tree, &state);
        EXPECT_TRUE(state.state & TVIS_EXPANDED) << N(TreeView_GetItemText(tree, root));
    }
    EXPECT_EQ(frame->view().list(), mine.get());
    EXPECT_EQ(frame->tree().current_item(), TreeView_GetSelection(tree));
    // The splitter lies between the tree and the list.
    const RECT t = ClientRectOf(51), l = ClientRectOf(52);
    // The splitter is a shape of the skin and not a child window, so it is found through the
    // frame, unlike the controls 51 and 52 on either side of it.
    ASSERT_NE(frame->FindShape(53), nullptr);
    const RECT s = frame->FindShape(53)->rect();
    EXPECT_EQ(s.left, t.right);
    EXPECT_EQ(s.right, l.left);
    EXPECT_EQ(s.bottom, t.bottom);
}

// The setting holds left, top, right and bottom, so "40 50 540 450" is a window of 500 by 400.
// Text that cannot be read as a place counts like a missing setting and gives the theme's 400 by
// 330.
TEST_F(Library, PlacementComesFromTheSettingElseFromTheTheme) {
    struct Case {
        const wchar_t* setting;
        RECT expect;
    } cases[] = {
        {nullptr, {200, 270, 600, 600}},
        {L"40 50 540 450", {40, 50, 540, 450}},
        {L"garbage", {200, 270, 600, 600}},
    };
    for (const Case& c : cases) {
        // Closing a window writes its place into this setting, so the round before has left a
        // value that must go before the case without a setting can be tested.
        Config()->RemovePrefix(L"ui.place-medialist");
        if (c.setting) Config()->SetString(L"ui.place-medialist", c.setting);
        ASSERT_NE(Open(), nullptr);
        RECT rc;
        GetWindowRect(frame->hwnd(), &rc);
        EXPECT_EQ(rc.left, c.expect.left) << (c.setting ? N(c.setting) : "none");
        EXPECT_EQ(rc.top, c.expect.top);
        EXPECT_EQ(rc.right - rc.left, c.expect.right - c.expect.left);
        EXPECT_EQ(rc.bottom - rc.top, c.expect.bottom - c.expect.top);
        EXPECT_TRUE(IsWindowVisible(frame->hwnd()));
        // Closed here and not by the next Open, which would destroy this window after the next
        // case's setting was written and so let its saved place overwrite that setting.
        frame.reset();
    }
}

TEST_F(Library, AtTheDefaultSizeEachKindsColumnsFitTheListAndShowTheirHeadingsWhole) {
    // Long enough lists for a vertical scroll bar.
    const struct Kind {
        int type;
        const wchar_t* name;
    } kinds[] = {{0, L"甲"}, {2, L"乙"}, {4, L"下载管理"}};
    for (const Kind& k : kinds) AddList(k.type, k.name, 40);
    ASSERT_NE(Open(), nullptr);
    HWND control = GetDlgItem(frame->hwnd(), 52);
    RECT client;
    GetClientRect(control, &client);
    for (const Kind& k : kinds) {
        ComPtr<IMediaList> list;
        // The lists were added in the order of the kinds to an empty library, so an entry's
        // position in the array, got by subtracting pointers, is also its index in the library.
        ASSERT_EQ(library->GetList(static_cast<int>(&k - kinds), list.put()), S_OK);
        frame->view().SetList(list.get());
        Spin();
        int total = 0;
        for (int column = 0; column < kSongColumnCount; ++column) {
            const int width = static_cast<int>(SendMessage(control, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
            total += width;
            wchar_t heading[100] = L"";
            LVCOLUMNW info;
            // The mask asks for the heading's text alone, and the message copies it into the
            // buffer given, whose size must match the maximum passed with it.
            info.mask = LVCF_TEXT;
            info.pszText = heading;
            info.cchTextMax = 100;
            SendMessage(control, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
            // Columns of no width are hidden for this kind of list, and one without a heading has
            // no text to fit. Both have already been counted in the total.
            if (width == 0 || !heading[0]) continue;
            // The header draws a heading in its column less the divider.
            EXPECT_LE(MediaListView::HeadingWidth(heading), width - 1) << k.type << " " << N(heading);
        }
        EXPECT_LE(total, client.right - client.left) << k.type;
        // Nothing left to scroll sideways, beside the vertical scroll bar.
        auto* area = qobject_cast<QAbstractScrollArea*>(WidgetOfWindow(control));
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << k.type;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << k.type;
    }
}

// The window is 360 wide. The bar is 5 wide and its left edge goes to where the button is
// released, whatever point of the bar was grabbed: releasing at 150 gives 150 to 155. Releasing at
// -30 is held at 0, and at width + 40 it is held at width - 5, so the bar still ends at the
// window's edge.
TEST_F(Library, TheSplitterMovesTheTreeAndListEdgesAndStaysInside) {
    Config()->SetString(L"ui.place-medialist", L"100 100 460 430");
    ASSERT_NE(Open(), nullptr);
    const RECT start = frame->FindShape(53)->rect();
    const int width = static_cast<int>(Client().right);
    struct Case {
        const char* what;
        int release_x;  // client x where the button goes up
        int expect_left;
    } cases[] = {
        {"inside", 150, 150},
        {"left of the window", -30, 0},
        {"past the right edge", width + 40, width - 5},
    };
    for (const Case& c : cases) {
        // Read anew in every round, as the drag before has moved the bar and the press must land
        // on it.
        const RECT bar = frame->FindShape(53)->rect();
        const QPoint press((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
        QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(Widget(), QPoint(press.x() + 10, press.y()));
        QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(c.release_x, press.y()));
        Spin();
        const RECT moved = frame->FindShape(53)->rect();
        EXPECT_EQ(moved.left, c.expect_left) << c.what;
        EXPECT_EQ(moved.right, c.expect_left + 5) << c.what;
        // A tree pushed past its left edge has no width.
        EXPECT_EQ(ClientRectOf(51).right, std::max<int>(c.expect_left, ClientRectOf(51).left)) << c.what;
        EXPECT_EQ(ClientRectOf(52).left, c.expect_left + 5) << c.what;
        EXPECT_EQ(moved.top, start.top);
    }
}

// The cases build on each other: every drag starts from the rectangle the one before left. The
// window begins as 100, 100, 460, 430; the right border moved by 40 gives 500, the bottom one by
// 30 gives 460, the left one by -20 gives 80, the top one by 10 gives 110. The press points follow
// the size: at 420 by 350 the corner is pressed at 417, 347, three pixels inside. Reordering or
// dropping a case breaks those after it.
TEST_F(Library, EachBorderSizesTheWindowAndTheListFollows) {
    Config()->SetString(L"ui.place-medialist", L"100 100 460 430");
    ASSERT_NE(Open(), nullptr);
    struct Case {
        const char* what;
        QPoint press;  // client point
        QPoint by;
        RECT expect;  // window rectangle after
    } cases[] = {
        {"right", {357, 150}, {40, 0}, {100, 100, 500, 430}},
        {"bottom", {150, 327}, {0, 30}, {100, 100, 500, 460}},
        {"left", {2, 150}, {-20, 0}, {80, 100, 500, 460}},
        {"top", {150, 2}, {0, 10}, {80, 110, 500, 460}},
        {"bottom-right", {417, 347}, {-10, -10}, {80, 110, 490, 450}},
        {"too small keeps the minimum", {407, 337}, {-380, -330}, {80, 110, 80 + 0, 210}},
    };
    for (const Case& c : cases) {
        RECT before;
        GetWindowRect(frame->hwnd(), &before);
        // The pointer moves on the screen; the window moves under it.
        const QPoint origin(before.left, before.top);
        // The test functions take points relative to the widget. Dragging the left or top border
        // moves the widget itself, so every screen point is converted against the position the
        // widget has at that moment; a point converted once beforehand would drift.
        auto local = [&](QPoint screen) { return screen - Widget()->geometry().topLeft(); };
        QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, c.press);
        QTest::mouseMove(Widget(), local(origin + c.press + c.by / 2));
        QTest::mouseMove(Widget(), local(origin + c.press + c.by));
        QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, local(origin + c.press + c.by));
        Spin();
        RECT after;
        GetWindowRect(frame->hwnd(), &after);
        const RECT client = Client();
        // This case is measured against the frame's minimum sizes, not against its expected
        // rectangle, which stays unused. The width limit applies to the list, counted from the
        // splitter's right edge, and the height limit to the whole window.
        if (std::string(c.what).rfind("too small", 0) == 0) {
            const RECT bar = frame->FindShape(53)->rect();
            EXPECT_GE(ClientRectOf(52).right - bar.right, FrameMediaList::kMinListWidth) << c.what;
            EXPECT_EQ(after.bottom - after.top, FrameMediaList::kMinHeight) << c.what;
            continue;
        }
        EXPECT_EQ(after.left, c.expect.left) << c.what;
        EXPECT_EQ(after.top, c.expect.top) << c.what;
        EXPECT_EQ(after.right, c.expect.right) << c.what;
        EXPECT_EQ(after.bottom, c.expect.bottom) << c.what;
        // The list keeps the theme's distances to the right and bottom edges.
        EXPECT_EQ(client.right - ClientRectOf(52).right, 400 - 390) << c.what;
        EXPECT_EQ(client.bottom - ClientRectOf(52).bottom, 330 - 288) << c.what;
        EXPECT_EQ(ClientRectOf(51).bottom, ClientRectOf(52).bottom) << c.what;
        EXPECT_EQ(frame->FindShape(53)->rect().bottom, ClientRectOf(51).bottom) << c.what;
    }
}

TEST_F(Library, ClosingAsksTheOwner) {
    ASSERT_NE(Open(), nullptr);
    SendMessage(frame->hwnd(), WM_CLOSE, 0, 0);
    Spin();
    EXPECT_TRUE(IsWindow(frame->hwnd()));
    // The close request becomes command 53 to the owner, sent exactly once, and the window stays
    // until the owner acts. It is a command number here, apart from the splitter's shape, which
    // has the same number.
    EXPECT_EQ(owner.commands, std::vector<int>{53});
}

TEST_F(Library, DestructionSavesPlaceAndListsAndKeepsTheCurrentAndDownloadListsLoaded) {
    ComPtr<IMediaList> mine = AddList(0, L"甲", 2), other = AddList(0, L"乙", 2), dl = AddList(4, L"下载管理", 1);
    library->SetCurrentList(mine.get());
    // Only the change mark makes the unloading write the list out; its file is what the reload at
    // the end of the test reads the two items from.
    other->MarkModified();
    // The window is set to 360 by 330, so at 30, 40 the saved right and bottom are 390 and 370. A
    // left edge of -5 or of 32000 is not worth returning to, and the place stored before must
    // survive.
    struct Case {
        int left, top;
        std::wstring saved;  // empty: the setting stays as it was
    } cases[] = {
        {30, 40, L"30 40 390 370"},
        {-5, 40, L""},
        {32000, 40, L""},
    };
    for (const Case& c : cases) {
        // A recognisable value is stored first, so that a setting left alone can be told from one
        // that was written. The window opens with it and is then moved to the case's place.
        Config()->SetString(L"ui.place-medialist", L"1 2 3 4");
        ASSERT_NE(Open(), nullptr);
        SetWindowPos(frame->hwnd(), nullptr, c.left, c.top, 360, 330, SWP_NOZORDER | SWP_NOACTIVATE);
        frame.reset();
        const wchar_t* place = Config()->GetString(L"ui.place-medialist");
        EXPECT_EQ(std::wstring(place ? place : L""), c.saved.empty() ? L"1 2 3 4" : c.saved) << c.left;
    }
    EXPECT_TRUE(mine->IsLoaded());
    EXPECT_TRUE(dl->IsLoaded());
    EXPECT_FALSE(other->IsLoaded());
    // The modified list went to its file before it was let go.
    library->LoadList(other.get());
    EXPECT_EQ(other->GetCount(), 2u);
}

TEST_F(Library, ClosingAndReopeningLeavesNoDrawingObjectsOrWidgetsBehind) {
    // What a shown window made (its controls' widgets, the bitmaps its list
    // and surfaces draw into) goes with it: however often it is closed and
    // reopened, as many live after a close as after the first.
    ComPtr<IMediaList> mine = AddList(0, L"甲", 40), dl = AddList(4, L"下载管理", 1);
    library->SetCurrentList(mine.get());
    // An assertion inside the lambda leaves the lambda alone and not the test, but its failure is
    // still recorded.
    auto cycle = [&] {
        ASSERT_NE(Open(), nullptr);
        // Drawn: the list's rows are painted before it closes.
        ASSERT_TRUE(SpinUntil([&] { return frame->view().list() == mine.get() && Widget()->isVisible(); }));
        Spin();
        frame.reset();
        Spin();
    };
    // The first round is not measured: objects made once on first use and then kept are part of
    // the baseline. Eight more rounds would make even one object leaked per round show up.
    cycle();
    const size_t objects = GdiLiveObjectCount();
    const int widgets = static_cast<int>(QApplication::allWidgets().size());
    for (int i = 0; i < 8; ++i) cycle();
    EXPECT_EQ(GdiLiveObjectCount(), objects);
    EXPECT_EQ(static_cast<int>(QApplication::allWidgets().size()), widgets);
}

TEST_F(Library, OnlyUserListsAreRenamedInPlace) {
    ComPtr<IMediaList> mine = AddList(0, L"甲"), web = AddList(1, L"网");
    ASSERT_NE(Open(), nullptr);
    HWND tree = frame->tree().hwnd();
    // A null editor means the tree refused to start the edit. A root is refused because it is no
    // list, and the web list because of its type.
    EXPECT_EQ(TreeView_EditLabel(tree, frame->tree().FindRootItem(0)), nullptr);
    EXPECT_EQ(TreeView_EditLabel(tree, frame->tree().FindChildByName(1, L"网")), nullptr);
    // The second case works on the result of the first: Return turns 甲 into 甲新, and Escape after
    // typing x must leave 甲新 in the list as well as on the label.
    struct Case {
        const char* typed;
        Qt::Key finish;
        const wchar_t* name;
    } cases[] = {{"新", Qt::Key_Return, L"甲新"}, {"x", Qt::Key_Escape, L"甲新"}};
    for (const Case& c : cases) {
        HTREEITEM item = frame->tree().FindListItem(mine.get());
        ASSERT_NE(TreeView_EditLabel(tree, item), nullptr);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        // The cursor is sent to the end first, because typing over a selected label would replace
        // the name and the expected 甲新 would become 新.
        QTest::keyClick(editor, Qt::Key_End);
        for (QChar ch : QString::fromUtf8(c.typed)) {
            // The key event is built by hand with the character as its text, since a Chinese
            // character has no key code of its own that a simulated click could use.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
        QTest::keyClick(editor, c.finish);
        Spin();
        EXPECT_EQ(ListNameCopy(mine.get()), c.name);
        EXPECT_EQ(TreeView_GetItemText(tree, item), c.name);
    }
}

using orvo_test::RefusingPort;

// The lists the window's searches hand back, in order (null for a failed one).
struct SearchDoneRecorder : sigslot::has_slots {
    // The pointers are kept without references, so they are good only as long as another holder
    // keeps the lists alive.
    std::vector<IMediaList*> done;
    void On(IMediaList* list) { done.push_back(list); }
};

// The first half points the service at a port that refuses connections, so the search starts and
// then fails; the second leaves the service without a usable address, so no search starts at all.
// The user sees a different text for the two.
TEST_F(Library, AFailedSearchSaysSoAndGivesTheButtonsBack) {
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=" + refusing.Url()));
    std::vector<std::wstring> boxes;
    // The hook answers in place of a real message box, which would wait for a click and hang the
    // test. It refers to a local vector, so it is taken out again at the end of the test.
    SetMessageBoxHook([&](HWND, const wchar_t* text, const wchar_t*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    ASSERT_NE(Open(), nullptr);
    SearchDoneRecorder sink;
    std::vector<IMediaList*>& done = sink.done;
    frame->SignalSearchDone.connect(&sink, &SearchDoneRecorder::On);
    SetWindowText(GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit), L"周");
    ASSERT_TRUE(frame->StartSearch(false));
    ASSERT_TRUE(SpinUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, std::vector<std::wstring>{kSearchFailedText});
    // The vector holds a single null pointer: the signal came once, and without a list.
    EXPECT_EQ(done, std::vector<IMediaList*>{nullptr});
    // Shapes 15 and 17 are the two search buttons, which are disabled while a search runs. A
    // failure that left them so would make further searching impossible.
    EXPECT_TRUE(frame->FindShape(15)->IsEnabled());
    EXPECT_TRUE(frame->FindShape(17)->IsEnabled());
    frame->SignalSearchDone.disconnect(&sink);

    // Without an address the service is not asked, and the user is told at
    // every search: both buttons and Enter in the box.
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=http://music-search.invalid:80"));
    // Emptied so that the count of 3 below comes from the two calls and the Enter key alone. The
    // boxes are awaited because the key's search need not have told the user by the time the click
    // returns.
    boxes.clear();
    EXPECT_FALSE(frame->StartSearch(false));
    EXPECT_FALSE(frame->StartSearch(true));
    auto* line = qobject_cast<QLineEdit*>(WidgetOfWindow(GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit)));
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->setText(QStringLiteral("周"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return boxes.size() == 3; }));
    EXPECT_EQ(boxes, std::vector<std::wstring>(3, kSearchNotSetUpText));
    EXPECT_TRUE(frame->FindShape(15)->IsEnabled());
    SetMessageBoxHook(nullptr);
}

TEST_F(Library, SearchTextsThatAreNotSearchedSendNothing) {
    std::vector<std::wstring> refused = {L"", kSearchHint};
    // Every character is put behind an ordinary one, so the text is refused because of that
    // character and not for being empty. Blanks, digits and the hyphen are allowed, as the next
    // check shows.
    for (wchar_t c : std::wstring(L"#$%&()*/<>?[\\]^{|}~@")) refused.push_back(std::wstring(L"歌") + c);
    for (const std::wstring& text : refused) EXPECT_FALSE(IsSearchableText(text)) << N(text);
    EXPECT_TRUE(IsSearchableText(L"周 杰伦-2"));
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=" + server.Url("")));
    ASSERT_NE(Open(), nullptr);
    HWND edit = GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit);
    for (const std::wstring& text : refused) {
        SetWindowText(edit, text.c_str());
        EXPECT_FALSE(frame->StartSearch(false)) << N(text);
    }
    // A request sent by mistake would travel on another thread, so it is given time to arrive
    // before the server's record is found empty.
    Spin(100);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Library, TheSearchBoxIsThemedAndEnterInItSearchesWhatWasTyped) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=" + server.Url("")));
    ASSERT_NE(Open(), nullptr);
    HWND edit = GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit);
    auto* line = qobject_cast<QLineEdit*>(WidgetOfWindow(edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetWindowText(edit), kSearchHint);
    // The box's background and the window's line around it, from the theme's owner 23.
    const RECT box = ClientRectOf(FrameMediaList::kSearchEdit);
    const QImage image = Widget()->grab().toImage();
    EXPECT_EQ(image.pixel(box.right - 3, (box.top + box.bottom) / 2) & 0xFFFFFFu, 0x101319u);
    EXPECT_EQ(image.pixel(box.left - 1, (box.top + box.bottom) / 2) & 0xFFFFFFu, 0x465062u);
    SearchDoneRecorder sink;
    std::vector<IMediaList*>& done = sink.done;
    frame->SignalSearchDone.connect(&sink, &SearchDoneRecorder::On);
    // Taking the focus clears the hint, which must happen before typing, or the typed character
    // would be added to the hint and the search refused or wrong.
    line->setFocus();
    Spin();
    EXPECT_EQ(GetWindowText(edit), L"");
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("周"));
    QApplication::sendEvent(line, &typed);
    Spin();
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return !done.empty(); }));
    ASSERT_NE(done[0], nullptr);
    EXPECT_EQ(ListNameCopy(done[0]), L"周");
    // Leaving the box puts the hint back over what was typed.
    line->clearFocus();
    Spin();
    EXPECT_EQ(GetWindowText(edit), kSearchHint);
    frame->SignalSearchDone.disconnect(&sink);
}

TEST_F(Library, ASearchResultIsShownAndAnEarlierOneReused) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=" + server.Url("")));
    ASSERT_TRUE(online::OverrideServiceAddress("song-prefix=" + server.Url("")));
    ASSERT_NE(Open(), nullptr);
    SearchDoneRecorder sink;
    std::vector<IMediaList*>& done = sink.done;
    frame->SignalSearchDone.connect(&sink, &SearchDoneRecorder::On);
    SetWindowText(GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit), L"周");
    ASSERT_TRUE(frame->StartSearch(false));
    // No event has been handled since the search started, so its answer cannot have been taken yet
    // and the disabled buttons can be seen reliably.
    EXPECT_FALSE(frame->FindShape(15)->IsEnabled());
    EXPECT_FALSE(frame->FindShape(17)->IsEnabled());
    ASSERT_TRUE(SpinUntil([&] { return !done.empty(); }));
    ASSERT_NE(done[0], nullptr);
    EXPECT_EQ(ListNameCopy(done[0]), L"周");
    EXPECT_EQ(done[0]->GetCount(), 2u);
    EXPECT_EQ(Tree(frame->tree().hwnd()), "本地音乐;网络音乐盒; 我的最爱;搜索结果; 周;");
    EXPECT_EQ(frame->tree().SelectedList(), done[0]);
    EXPECT_EQ(frame->view().list(), done[0]);
    EXPECT_TRUE(frame->FindShape(15)->IsEnabled());
    EXPECT_TRUE(frame->FindShape(17)->IsEnabled());
    EXPECT_EQ(frame->search_mode(), 0);
    // The same text again: the result is selected, nothing is asked.
    const size_t asked = server.Requests().size();
    // Another list is selected first, so that the view showing the result again can only come from
    // the repeated search.
    TreeView_SelectItem(frame->tree().hwnd(), frame->tree().FindChildByName(3, L"我的最爱"));
    EXPECT_NE(frame->view().list(), done[0]);
    // False here means that no request was sent, not that the text was refused: the earlier result
    // is selected instead. The other button's flag is passed, so the reuse does not depend on
    // which of the two was pressed.
    EXPECT_FALSE(frame->StartSearch(true));
    Spin(100);
    EXPECT_EQ(server.Requests().size(), asked);
    EXPECT_EQ(frame->view().list(), done[0]);
    frame->SignalSearchDone.disconnect(&sink);
}

TEST_F(Library, ListsOfTheDayAreAskedForOncePerDay) {
    // Whether to ask depends on the time stored at the last query. One hour is less than a day and
    // 25 hours are more. A time in the future counts as not yet due, and text that is no number
    // counts as due.
    struct Case {
        const char* what;
        std::wstring last;
        bool asked;
    } cases[] = {
        {"an hour ago", std::to_wstring(std::time(nullptr) - 3600), false},
        {"25 hours ago", std::to_wstring(std::time(nullptr) - 25 * 3600), true},
        {"in the future", std::to_wstring(std::time(nullptr) + 3600), false},
        {"unparsable", L"soon", true},
    };
    for (const Case& c : cases) {
        // A new server for every case, so that requests of an earlier window are not taken for
        // this one's.
        orvo_test::ScriptServer server(kService, "kelda.py");
        ASSERT_TRUE(online::OverrideServiceAddress("list-index=" + server.Url("")));
        Config()->SetString(L"ml.query-rss-time", c.last.c_str());
        ASSERT_NE(Open(), nullptr);
        bool asked = false;
        // When a request is expected the wait ends as soon as it is seen. When none is, the full
        // 300 ms pass, since an absence can only be observed by waiting.
        SpinUntil([&] {
            for (const std::string& line : server.Requests())
                if (orvo_test::ScriptServer::Field(line, "path") == "/xml/list.xml") asked = true;
            return asked;
        }, c.asked ? 5000 : 300);
        EXPECT_EQ(asked, c.asked) << c.what;
        frame.reset();
    }
}

TEST_F(Library, ListsOfTheDayArriveReplaceTheirNamesakesAndSetTheSettings) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_TRUE(online::OverrideServiceAddress("list-index=" + server.Url("")));
    ASSERT_TRUE(online::OverrideServiceAddress("song-prefix=" + server.Url("")));
    // Zero is the start of 1970, so the lists are long due and the window asks for them as it is
    // created.
    Config()->SetString(L"ml.query-rss-time", L"0");
    // Its name is what the title 热门歌曲 is cut to, which makes it the namesake to be replaced. It
    // has 5 items and its successor 2, so the two can be told apart by count as well as by
    // pointer.
    ComPtr<IMediaList> stale = AddList(1, L"热门", 5);
    struct Sink : sigslot::has_slots {
        std::atomic<int> arrived{0}, dropped{0};
        void Arrived(int n) { arrived += n; }
        void Dropped(int n) { dropped += n; }
    } sink;
    // Listening before the window exists: on a quiet machine the lists can
    // arrive while the window is still being opened.
    frame = std::make_unique<FrameMediaList>(owner.hwnd());
    frame->SignalListsArrived.connect(&sink, &Sink::Arrived);
    frame->SignalListsDropped.connect(&sink, &Sink::Dropped);
    ASSERT_NE(frame->CreateLibraryWindow(nullptr), nullptr);
    // The first index asks for every list of it. A list that found the UI
    // thread busy (a loaded machine) is dropped by design; it is asked for
    // again, as the next day's start would.
    HWND tree = frame->tree().hwnd();
    auto both_shown = [&] { return frame->tree().FindChildByName(1, L"热门") && frame->tree().FindChildByName(1, L"新歌"); };
    ASSERT_TRUE(SpinUntil([&] {
        // Reading and resetting the counter in one step means that a drop leads to one new request
        // and that a drop arriving meanwhile is not lost. Both lists are asked for again, as the
        // count does not say which was dropped; one that is already there is simply replaced.
        if (sink.dropped.exchange(0) > 0)
            for (const char* link : {"/xml/1.xml", "/xml/2.xml"}) frame->web_bot()->RequestList(server.Url(link));
        return both_shown();
    }, 30000)) << Tree(tree);
    // The two lists come in two answers, in either order; the stale
    // namesake made root 1 at the window's creation, its successor is there.
    const std::string shown = Tree(tree);
    EXPECT_TRUE(shown == "本地音乐;网络音乐; 热门; 新歌;网络音乐盒; 我的最爱;" ||
                shown == "本地音乐;网络音乐; 新歌; 热门;网络音乐盒; 我的最爱;")
        << shown;
    // At least two and not exactly two, because lists asked for again after a drop are counted
    // again when they arrive.
    EXPECT_GE(sink.arrived.load(), 2);
    ComPtr<IMediaList> hot;
    ASSERT_EQ(library->FindList(L"热门", 1, hot.put()), S_OK);
    EXPECT_NE(hot.get(), stale.get());
    EXPECT_EQ(hot->GetCount(), 2u);
    ComPtr<IMedia> first;
    hot->GetItem(0, first.put());
    // The link in the service's answer is relative, m/a.mp3, and the song-prefix address is put in
    // front of it.
    EXPECT_EQ(N(first->GetUrl()), server.Url("/") + "m/a.mp3");
    EXPECT_TRUE(Config()->GetBool(L"ml.notfirst"));
    EXPECT_TRUE(Config()->GetBool(L"ml.query-rss"));
    const std::wstring when = Config()->GetString(L"ml.query-rss-time");
    // The stored time was set to 0 above, so a value within the last minute shows that the arrival
    // wrote it.
    EXPECT_LE(std::time(nullptr) - std::stoll(when), 60);
    EXPECT_EQ(std::wstring(Config()->GetString(L"ml.query-rss-strtime")).back(), L'\n');
    // One favourites box however often lists arrive.
    int boxes = 0;
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> l;
        library->GetList(static_cast<int>(i), l.put());
        if (l->GetType() == 3) ++boxes;
    }
    EXPECT_EQ(boxes, 1);
    frame->SignalListsArrived.disconnect(&sink);
    frame->SignalListsDropped.disconnect(&sink);
}

TEST_F(Library, ListsHandedOverWhileTheUiThreadIsBusyAreDroppedAndFreedElseTaken) {
    // The client thread's hand-over, decided in OnWebLists: taken when the
    // UI thread answers, dropped (and freed) when it does not in time.
    struct Case {
        const char* what;
        bool ui_busy;
        int arrived, dropped;
    } cases[] = {
        {"the UI thread waits on the hand-over itself", true, 0, 2},
        {"the UI thread runs its loop", false, 2, 0},
    };
    web::RSSList answer;
    // Both groups are counted, also the second one without songs, which is why the cases expect 2
    // taken or 2 dropped.
    answer.groups.resize(2);
    answer.groups[0].title = L"甲歌曲";
    answer.groups[0].songs.push_back(web::SongItem{L"http://127.0.0.1:9/m/x.mp3", L"x", L"", L""});
    answer.groups[1].title = L"乙";
    for (const Case& c : cases) {
        ClearLibrary();
        ASSERT_NE(Open(), nullptr);
        struct Sink : sigslot::has_slots {
            std::atomic<int> arrived{0}, dropped{0};
            void Arrived(int n) { arrived += n; }
            void Dropped(int n) { dropped += n; }
        } sink;
        frame->SignalListsArrived.connect(&sink, &Sink::Arrived);
        frame->SignalListsDropped.connect(&sink, &Sink::Dropped);
        std::atomic<bool> handed{false};
        // Plays the client's thread, which must not be the UI thread, as the hand-over waits for
        // the UI thread to answer.
        std::thread client([&] {
            frame->OnWebLists(&answer, std::string());
            handed = true;
        });
        if (c.ui_busy) {
            // Joining blocks the thread that should answer, so this returns only because the
            // hand-over has a time limit. Without one, both threads would wait for each other for
            // good.
            client.join();  // the UI thread takes no message until the sender gave up
        } else {
            // The event loop runs while waiting, so the hand-over is answered. The flag is set
            // after OnWebLists returns, and the join that follows no longer has anything to wait
            // for.
            EXPECT_TRUE(SpinUntil([&] { return handed.load(); }, 30000)) << c.what;
            client.join();
        }
        Spin();
        EXPECT_EQ(sink.arrived.load(), c.arrived) << c.what;
        EXPECT_EQ(sink.dropped.load(), c.dropped) << c.what;
        ComPtr<IMediaList> found;
        EXPECT_EQ(library->FindList(L"甲", 1, found.put()) == S_OK, c.arrived > 0) << c.what;
        // The frame goes before the sink at the end of the round, so no signal can reach a sink
        // that no longer exists.
        frame.reset();
    }
}

TEST_F(Library, ListsThatFindTheUiThreadBusyAreDroppedAndAFailedSearchGivesTheButtonsBack) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_TRUE(online::OverrideServiceAddress("music-search=" + server.Url("")));
    ASSERT_NE(Open(), nullptr);
    std::atomic<int> dropped{0};
    struct Sink : sigslot::has_slots {
        std::atomic<int>* dropped;
        void On(int n) { *dropped += n; }
    } sink;
    sink.dropped = &dropped;
    frame->SignalListsDropped.connect(&sink, &Sink::On);
    // Lists of the list manager's client, while the UI thread stalls.
    online::GetListManager()->bot()->RequestList(server.Url("/xml/both.xml"));
    // Sleeping stops the UI thread from taking messages for longer than the hand-over waits. The
    // lists arrive in that time and are given up.
    std::this_thread::sleep_for(700ms);
    Spin(100);
    SetWindowText(GetDlgItem(frame->hwnd(), FrameMediaList::kSearchEdit), L"周");
    ASSERT_TRUE(frame->StartSearch(true));
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(SpinUntil([&] { return frame->FindShape(15)->IsEnabled(); }));
    EXPECT_TRUE(frame->FindShape(17)->IsEnabled());
    EXPECT_EQ(frame->search_mode(), 0);
    // Two for the groups of the first answer, of which the empty one counts too, and one for the
    // search result. Its loss must end the search like a failure, with the buttons back, the mode
    // at 0 and no result list in the library.
    EXPECT_EQ(dropped.load(), 3);
    ComPtr<IMediaList> none;
    EXPECT_NE(library->FindList(L"周", 2, none.put()), S_OK);
    frame->SignalListsDropped.disconnect(&sink);
}

TEST_F(Library, GivingUpAListOfTheDayRemovesItsWebListsWhateverTheirNameWasCutTo) {
    // A list of the day may be stored under its full title or under the cut one, so giving up 热门歌曲
    // must remove the web lists of both names. The user's own list called 热门 has type 0 and must
    // stay, as must the web list of another name.
    ComPtr<IMediaList> cut = AddList(1, L"热门"), whole = AddList(1, L"热门歌曲"), mine = AddList(0, L"热门");
    ComPtr<IMediaList> other = AddList(1, L"新歌");
    ASSERT_NE(Open(), nullptr);
    online::GetListManager();  // the window listens to it
    frame->OnUnsubscribe(L"热门歌曲");
    EXPECT_EQ(Tree(frame->tree().hwnd()), "本地音乐; 热门;网络音乐; 新歌;网络音乐盒; 我的最爱;");
    ComPtr<IMediaList> found;
    EXPECT_NE(library->FindList(L"热门", 1, found.put()), S_OK);
}

TEST_F(Library, ClosingWhileListsAreOnTheirWayLosesNothingAndTouchesNothing) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(Open(), nullptr);
    // Counted after the window has opened, so that the favourites box it adds is included.
    const unsigned lists = library->GetCount();
    online::GetListManager()->bot()->RequestList(server.Url("/xml/both.xml"));
    // The window is closed right after the request, without letting the event loop run. The answer
    // then comes while nobody is listening, and the spin that follows gives it time to do harm if
    // it could.
    frame.reset();
    Spin(300);
    EXPECT_EQ(library->GetCount(), lists);
}

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen while the application object is constructed, so the variable has to
    // be set before it. A value from outside is respected, which allows the tests to run on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Widgets need an existing application object, so this comes after it and before any test
    // creates a window.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
