// The song list view on a real list control (Qt's offscreen platform) over
// the real media library in a temporary data folder: columns by list type,
// row and header colours, the play road through the UI player on ALSA's
// null device, keys, drops, list events from the window's and from other
// threads, and the download progress messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <thread>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/gdi/window_paint.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_support.h"
#include "ui/commands/controller_messages.h"
#include "ui/dialogs/media_info_dlg.h"
#include "ui/player/ui_player.h"
#include "ui/songlist/media_list_view.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// The library window's part: holds the list control as control 52, reflects
// its notifications and logs the commands it receives.
class Host : public WindowImpl {
public:
    // The window goes while this class's WindowProc and its command log still exist. In the base
    // destructor, messages would no longer reach the override.
    ~Host() override { DestroyWindow(); }
    std::vector<int> commands;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lparam);
            // The notification goes back to the control that sent it, where the attached view can
            // handle it, and the view's answer is returned as the parent's own.
            return platform::SendMessage(hdr->hwndFrom, OCM_NOTIFY, wparam, lparam);
        }
        if (msg == WM_COMMAND) {
            // The low word is the command's id; the high word, which tells where the command came
            // from, is not logged.
            commands.push_back(LOWORD(wparam));
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Stands in for the program's controller window under the UI player.
class Controller : public WindowImpl {
public:
    ~Controller() override { DestroyWindow(); }
    // Null until a test sets it. While it is null, the player's messages fall through to the
    // default handling.
    UIPlayer* player = nullptr;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (player && msg == WM_PLAYER_NOTIFY) return player->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam));
        // Only the code is passed on; the player gets no error text.
        if (player && msg == WM_PLAYER_ERROR) return player->OnPlayError(static_cast<int>(wparam), nullptr);
        if (player && msg == WM_TIMER_TICK) return player->OnPositionTick();
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Records which rows became current in which list.
class CurrentRecorder : public orvo::detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    // The list pointers hold no reference. They serve for comparing and are good only while the
    // test keeps the lists.
    std::vector<std::pair<IMediaList*, int>> made_current;
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList* list, int a, int, int) override {
        if (code == kListCurrentChanged) made_current.emplace_back(list, a);
    }
    void OnLibraryEvent(int, IMediaList*, IMediaList*) override {}
};

// Stands in for the reader of song files: it notes the rows it is asked to read and reads nothing.
class RecordingReader : public IRowReader {
public:
    // The view creates the reader through a factory, so a test cannot reach the object and shares
    // its vector through this static pointer. It must be set before a row is queued, since Enqueue
    // does not check it.
    static inline std::vector<int>* queued = nullptr;
    void Bind(IMediaList*) override {}
    void Enqueue(int row) override { queued->push_back(row); }
    void Forget(int) override {}
    void Trim(int) override {}
};

std::wstring Wide(const std::string& s) { return netbase::Utf8ToWide(s); }

// QRgb has red in its high bits and COLORREF in its lowest byte, so pixels need converting before
// they can be compared. Alpha is dropped.
COLORREF Rgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

// Each test gets a fresh host window with a list control and an attached view. Lists made with
// AddList go into the library and are taken out again at the end. Tests act on the control both
// through window messages and through the Qt table behind it.
class SongList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::SetResourceFolder(ORVO_PROGRAM_DIR); }

    void SetUp() override {
        // Per test: ctest runs each test in its own process, several at once,
        // and a folder named before any test runs would be shared and wiped.
        ComPtr<IConfig> config;
        GetConfig(config.put());
        // Set before the library is asked for, so that it works in the temporary folder.
        config->SetString(L"run.data", Wide(orvo_test::TempDir("songlist-data")).c_str());
        ASSERT_EQ(Skin::GetSkinMgr(skins.put()), S_OK);
        ASSERT_EQ(skins->LoadTheme(ORVO_DEFAULT_THEME), S_OK);
        GetMediaLibrary(library.put());
        RECT place{0, 0, 600, 300};
        ASSERT_TRUE(host.Create(L"test.songlist.host", nullptr, L"host", 0, 0, &place));
        // With LVS_OWNERDATA the control stores no texts: it knows a row count and asks the view
        // for each cell. For a child window the menu argument is the control id, here 52.
        control = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 600, 300,
                                 host.hwnd(), reinterpret_cast<void*>(52), nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        MediaListView::InsertColumns(control);
        ASSERT_TRUE(view.Attach(control));
        ShowWindow(host.hwnd(), SW_SHOW);
        // The Qt widget behind the handle, needed for simulated mouse and key events and for
        // grabbing pixels.
        table = qobject_cast<QTableView*>(WidgetOfWindow(control));
        ASSERT_NE(table, nullptr);
    }

    void TearDown() override {
        // The view lets go of its list first, so that it no longer shows any of the lists being
        // removed.
        view.SetList(nullptr);
        for (auto& list : lists) library->RemoveList(list.get());
        // -1 means no current list.
        library->SetCurrentIndex(-1);
    }

    // Builds a list, fills it before the library knows it, and keeps a reference in `lists`. That
    // reference is what lets a test pass AddList(...).get() straight to the view: the returned
    // pointer ends with the statement, the list does not.
    ComPtr<IMediaList> AddList(int type, const wchar_t* name, std::vector<std::wstring> paths) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetType(type);
        list->SetName(name);
        for (const auto& p : paths) list->AppendPath(p.c_str());
        list->MarkLoaded();
        library->AddList(list.get());
        lists.push_back(list);
        return list;
    }
    // Numbered paths, so that after removals a row's title tells which original row it is: 歌40 was
    // row 40.
    static std::vector<std::wstring> Paths(int n, const std::wstring& stem = L"/music/歌") {
        std::vector<std::wstring> paths;
        for (int i = 0; i < n; ++i) paths.push_back(stem + std::to_wstring(i) + L".mp3");
        return paths;
    }
    int Width(int column) { return static_cast<int>(SendMessage(control, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)); }
    RECT Cell(int row, int column) { return ListView_GetSubItemRect(control, row, column, LVIR_LABEL); }
    // The middle of a cell. Cell rectangles are in control coordinates but mouse events go to the
    // table's viewport, so the viewport's offset is taken off.
    QPoint ViewportPoint(int row, int column) {
        const RECT rc = Cell(row, column);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - table->viewport()->pos();
    }
    std::wstring Text(int row, int column) { return ListView_GetItemText(control, row, column); }
    int Count() { return static_cast<int>(SendMessage(control, LVM_GETITEMCOUNT, 0, 0)); }
    QImage Grab() { return table->grab().toImage(); }
    // Whether the row (control coordinates) shows the colour anywhere in its title cell.
    bool RowShows(const QImage& image, int row, COLORREF colour) {
        const RECT rc = Cell(row, kColumnTitle);
        // One pixel of exactly this colour is enough, because smoothed glyph edges are blends that
        // match no theme colour.
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (Rgb(image.pixel(x, y)) == colour) return true;
        return false;
    }
    std::vector<int> Selected() { return ListView_GetSelectedRows(control); }
    // Adds the row to the selection and leaves the other selected rows alone.
    void Select(int row) { ListView_SetItemState(control, row, LVIS_SELECTED, LVIS_SELECTED); }
    // Runs the event loop for a while, so that posted messages and pending repaints are handled
    // before the next check.
    void Spin(int ms = 30) { QTest::qWait(ms); }

    ComPtr<Skin::ISkinMgr> skins;
    ComPtr<IMediaLibrary> library;
    std::vector<ComPtr<IMediaList>> lists;
    // Members are destroyed in reverse order, so the view goes before the host destroys the window
    // it is attached to.
    Host host;
    HWND control = nullptr;
    MediaListView view;
    QTableView* table = nullptr;
};

}  // namespace

TEST_F(SongList, ListTypesHideTheirColumnsAndHiddenHeadersCannotBeDraggedOpen) {
    // The expected width depends on the font, so it is measured by the control itself with the
    // text the time-like columns are sized for.
    const int narrow = static_cast<int>(SendMessage(control, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"00:0000")));
    struct Case {
        int type;
        std::vector<int> zero;
        std::vector<std::pair<int, int>> widths;
    } cases[] = {
        {kUserList, {7, 8, 9, 10}, {{4, narrow}, {5, narrow}, {6, narrow}, {1, 90}, {2, 50}, {3, 80}}},
        {kWebList, {8, 9, 10}, {{7, narrow}}},
        {kDownloadList, {4, 5, 6, 7}, {{8, 64}, {9, 64}, {10, narrow}}},
    };
    for (const Case& c : cases) {
        // The same view is switched from type to type, so columns hidden by one type must open
        // again for the next: 4 to 6 are shown, then hidden by the download list.
        view.SetList(AddList(c.type, L"表", Paths(3)).get());
        for (int column : c.zero) EXPECT_EQ(Width(column), 0) << c.type << " " << column;
        for (auto [column, width] : c.widths) EXPECT_EQ(Width(column), width) << c.type << " " << column;
        EXPECT_EQ(view.hidden_columns(), c.zero);
    }
    // An unknown type leaves the widths as they were.
    view.SetList(AddList(9, L"怪", Paths(1)).get());
    // These are the download list's widths, the last case above, so the order of the cases matters
    // here.
    EXPECT_EQ(Width(8), 64);
    EXPECT_EQ(Width(4), 0);
    EXPECT_TRUE(view.hidden_columns().empty());

    view.SetList(AddList(kUserList, L"用户", Paths(3)).get());
    // Columns 7 to 10 sit at the right edge of column 6: pressing there and
    // dragging leaves them closed.
    QWidget* header = WidgetOfWindow(view.header());
    ASSERT_NE(header, nullptr);
    // The header is a scroll area and takes its mouse events at its viewport, not at the widget
    // itself.
    QWidget* target = static_cast<QAbstractScrollArea*>(header)->viewport();
    const RECT six = Cell(0, kColumnAddTo);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(six.right, 5));
    QTest::mouseMove(target, QPoint(six.right + 60, 5));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(six.right + 60, 5));
    for (int column : {7, 8, 9, 10}) EXPECT_EQ(Width(column), 0) << column;
}

TEST_F(SongList, RowsAndHeaderTakeTheThemeColoursAndFollowTheCurrentList) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", {});
    // Each row has one part: 0 is plain, 1 becomes the current item, 2 carries an error, 3 gets
    // selected.
    for (int i = 0; i < 5; ++i) {
        ComPtr<IMedia> item;
        CreateMedia(item.put());
        item->SetProperty(L"path", (L"/music/" + std::to_wstring(i) + L".mp3").c_str());
        // A long flat stroke leaves pixels in the full text colour, which RowShows needs.
        item->SetProperty(L"title", L"一一一一一一一一");
        if (i == 2) item->SetError(true);
        list->Append(item.get());
    }
    ComPtr<IMediaList> other = AddList(kUserList, L"别的", Paths(1));
    library->SetCurrentList(list.get());
    list->SetCurrentIndexQuiet(1);
    view.SetList(list.get());
    Select(3);
    Spin();
    QImage image = Grab();
    // The items have no artist, so these cells are empty and a pixel near the corner is
    // background, not text.
    const RECT r0 = Cell(0, kColumnArtist), r1 = Cell(1, kColumnArtist), r3 = Cell(3, kColumnArtist);
    EXPECT_EQ(Rgb(image.pixel(r0.left + 3, r0.top + 3)), view.colour(MediaListView::kEvenBack));
    EXPECT_EQ(Rgb(image.pixel(r1.left + 3, r1.top + 3)), view.colour(MediaListView::kOddBack));
    EXPECT_EQ(Rgb(image.pixel(r3.left + 3, r3.top + 3)), view.colour(MediaListView::kSelectedBack));
    EXPECT_TRUE(RowShows(image, 0, view.colour(MediaListView::kText)));
    EXPECT_TRUE(RowShows(image, 1, view.colour(MediaListView::kCurrentText)));
    EXPECT_TRUE(RowShows(image, 2, view.colour(MediaListView::kErrorText)));
    EXPECT_TRUE(RowShows(image, 3, view.colour(MediaListView::kSelectedText)));
    EXPECT_FALSE(RowShows(image, 0, view.colour(MediaListView::kCurrentText)));
    // The header: its background inside column 0 (no heading there).
    QWidget* header = WidgetOfWindow(view.header());
    EXPECT_EQ(Rgb(header->grab().toImage().pixel(10, 8)), view.colour(MediaListView::kHeaderBack));
    // The theme's own colours, not the defaults.
    EXPECT_NE(view.colour(MediaListView::kEvenBack), RGB(142, 145, 252));

    // Another current list: row 1 is an ordinary row again.
    library->SetCurrentList(other.get());
    // The list still has 1 as its own current index. The row loses its colour because the
    // highlight also needs the list to be the library's current one.
    EXPECT_FALSE(view.is_current_list());
    Spin();
    image = Grab();
    EXPECT_FALSE(RowShows(image, 1, view.colour(MediaListView::kCurrentText)));
    EXPECT_TRUE(RowShows(image, 1, view.colour(MediaListView::kText)));

    // A theme without a default style: the defaults.
    SendMessage(control, Skin::WM_THEME_CHANGED, 0, 0);
    Spin();
    image = Grab();
    // The layout has not changed, so the rectangles taken before the theme change still fit.
    EXPECT_EQ(Rgb(image.pixel(r0.left + 3, r0.top + 3)), RGB(142, 145, 252));
    EXPECT_EQ(Rgb(image.pixel(r1.left + 3, r1.top + 3)), RGB(255, 255, 255));
    EXPECT_TRUE(RowShows(image, 2, RGB(160, 160, 160)));
    EXPECT_EQ(Rgb(header->grab().toImage().pixel(10, 8)), RGB(76, 97, 143));
}

TEST_F(SongList, ThePlayRoadStartsAtADoubleClickOrEnter) {
    const std::wstring a = Wide(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    const std::wstring b = Wide(orvo_test::MediaPath("tone440_44k_stereo.wav"));
    ComPtr<IMediaList> playing = AddList(kUserList, L"在播", {a});
    ComPtr<IMediaList> shown = AddList(kUserList, L"显示", {a, b});
    ComPtr<IMediaList> downloads = AddList(kDownloadList, L"下载管理", {a, b});
    // Another list is current at first, so playing from the shown one has to switch lists as well
    // as rows.
    library->SetCurrentList(playing.get());
    Controller controller;
    // A message-only window is enough to receive the player's messages. The controller is declared
    // before the player and so outlives it.
    HWND main_window = controller.Create(L"test.songlist.controller", HWND_MESSAGE);
    UIPlayer player(main_window);
    controller.player = &player;
    // The device is chosen before Init, and playback needs no sound hardware.
    player.SetOutputDevice("wave_out:null");
    player.Init();

    view.SetList(shown.get());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, ViewportPoint(1, kColumnTitle));
    ComPtr<IMediaList> current;
    library->GetCurrentList(current.put());
    EXPECT_TRUE(current && current->IsSame(shown.get()));
    EXPECT_EQ(shown->GetCurrentIndex(), 1);
    EXPECT_TRUE(view.is_current_list());
    ComPtr<IMedia> media;
    player.GetCurrentMedia(media.put());
    ASSERT_TRUE(media);
    // Row 1 of the shown list holds b, while the list that was current holds only a, so this path
    // can only come from the clicked row.
    EXPECT_EQ(std::wstring(media->GetPath()), b);

    // Empty space below the rows plays nothing.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 250));
    EXPECT_EQ(shown->GetCurrentIndex(), 1);

    // In the download list a double click plays nothing, Enter plays.
    view.SetList(downloads.get());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, ViewportPoint(0, kColumnTitle));
    // -1: no row of this list has been made current.
    EXPECT_EQ(downloads->GetCurrentIndex(), -1);
    table->setFocus();
    // Item -1 addresses all rows, so this clears the selection and leaves Enter just row 1 to act
    // on.
    ListView_SetItemState(control, -1, 0, LVIS_SELECTED);
    Select(1);
    // The player may move on from the row at once; the record keeps the choice.
    CurrentRecorder recorder;
    recorder.Advise(library.get());
    QTest::keyClick(table, Qt::Key_Return);
    Spin();
    recorder.Unadvise();
    ASSERT_FALSE(recorder.made_current.empty());
    EXPECT_EQ(recorder.made_current.front(), std::make_pair(downloads.get(), 1));
    library->GetCurrentList(current.put());
    EXPECT_TRUE(current && current->IsSame(downloads.get()));

    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_Delete, Qt::ShiftModifier);
    Spin();
    // A command sent to the control itself is passed on to the host, like the ones the keys cause.
    SendMessage(control, WM_COMMAND, kCommandRemoveRows, 0);
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    Spin();
    // Delete, Shift+Delete and the command sent directly, in that order. Ctrl+A adds none: it is
    // handled in the list and selects both rows.
    EXPECT_EQ(host.commands, (std::vector<int>{kCommandRemoveRows, kCommandDeleteFiles, kCommandRemoveRows}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));

    player.Term();
    // Cleared only after Term, so that messages sent during the shutdown still reach the player.
    controller.player = nullptr;
}

TEST_F(SongList, WithNoCurrentListPlayingARowMakesItsListCurrent) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"显示", Paths(3));
    library->SetCurrentIndex(-1);
    view.SetList(shown.get());
    // No player exists in this test, so what is checked is the choice of list and row, not
    // playback.
    view.PlayItem(2);
    ComPtr<IMediaList> current;
    library->GetCurrentList(current.put());
    EXPECT_TRUE(current && current->IsSame(shown.get()));
    EXPECT_EQ(shown->GetCurrentIndex(), 2);
    // No row chosen: the current item stays.
    view.PlayItem(-1);
    EXPECT_EQ(shown->GetCurrentIndex(), 2);
}

TEST_F(SongList, ListEventsOnTheWindowsThreadKeepCountAndSelection) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", Paths(4));
    view.SetList(list.get());
    EXPECT_EQ(Count(), 4);
    list->AppendPath(L"/music/新.mp3");
    // There is no Spin in between: an event raised on the window's own thread has taken effect by
    // the time the call returns.
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Text(4, kColumnTitle), L"新");
    Select(2);
    Select(4);
    list->RemoveAt(0);
    EXPECT_EQ(Count(), 4);
    // Rows 2 and 4 moved up by one when row 0 went, and the selection moved with them.
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Text(1, kColumnTitle), L"歌2");
    list->SetCurrentIndex(3);
    // Four rows fit into the control, so bringing the new current row into view needs no
    // scrolling.
    EXPECT_EQ(SendMessage(control, LVM_GETTOPINDEX, 0, 0), 0);
    while (list->GetCount() > 0) list->RemoveAt(0);
    EXPECT_EQ(Count(), 0);
    // Events of a list not shown change nothing.
    ComPtr<IMediaList> other = AddList(kUserList, L"别的", Paths(2));
    other->AppendPath(L"/x/y.mp3");
    EXPECT_EQ(Count(), 0);
}

TEST_F(SongList, ManyRemovalsAreTakenTogetherAndSelectionAndFocusFollowTheirRows) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", Paths(100));
    view.SetList(list.get());
    for (int row : {5, 50, 60, 99}) Select(row);
    ListView_SetItemState(control, 60, LVIS_FOCUSED, LVIS_FOCUSED);
    // Rows 10 to 39 go one event each, as row 10 each time; then row 50
    // (now 20) and the last one.
    for (int i = 0; i < 30; ++i) list->RemoveAt(10);
    // 30 rows before it are gone, so original row 50 is now 20. After it 69 rows remain, and 68 is
    // the last, original row 99.
    list->RemoveAt(20);
    list->RemoveAt(68);
    // Asked before the window's loop ran: the count is already the list's.
    EXPECT_EQ(Count(), 68);
    // Row 5 lies before all the removals and stays. Row 60 loses 30 + 1 rows above it and becomes
    // 29. Rows 50 and 99 are gone, and their selection with them.
    EXPECT_EQ(Selected(), (std::vector<int>{5, 29}));
    EXPECT_EQ(ListView_GetNextItem(control, -1, LVNI_FOCUSED), 29);
    // Ten rows precede the removed block of 30, so row 10 is original row 40.
    EXPECT_EQ(Text(10, kColumnTitle), L"歌40");
    EXPECT_EQ(Text(29, kColumnTitle), L"歌60");
    // Taken at the message they posted, too.
    for (int i = 0; i < 20; ++i) list->RemoveAt(0);
    QApplication::processEvents();
    // Asks the list and not the control: a question to the control takes pending removals in by
    // itself and would hide whether the posted message did.
    EXPECT_EQ(static_cast<int>(view.list()->GetCount()), 48);
    // Row 5 was among the 20 removed from the front, and 29 - 20 = 9.
    EXPECT_EQ(Selected(), (std::vector<int>{9}));
    EXPECT_EQ(Text(9, kColumnTitle), L"歌60");
}

TEST_F(SongList, OtherThreadsHoldingTheListsLockNeverWaitForTheWindow) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", Paths(10));
    // The lock is reached through the concrete class, so that the worker can hold it around
    // several calls.
    auto* raw = dynamic_cast<MediaList*>(list.get());
    ASSERT_NE(raw, nullptr);
    view.SetList(list.get());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 1000; ++round) {
            // The events are raised with the lock held. If one waited for the window's thread
            // while that thread wanted the lock to read a cell, both would wait forever and the
            // test would hang.
            std::lock_guard lock(raw->Lock());
            raw->AppendPath((L"/music/线程" + std::to_wstring(round) + L".mp3").c_str());
            // Every round adds one row and removes one, so the count stays the same except for the
            // extra rows below.
            raw->RemoveAt(0);
            if (round % 3 == 0) raw->AppendPath((L"/music/多" + std::to_wstring(round) + L".mp3").c_str());
        }
        done = true;
    });
    // The window keeps painting (and reading cells, which takes the lock) meanwhile.
    while (!done) {
        // repaint draws at once where update would only schedule it, so cells are read in every
        // turn of the loop.
        table->viewport()->repaint();
        QApplication::processEvents();
    }
    worker.join();
    // The worker's last events may still be waiting as a posted message after the join.
    Spin();
    EXPECT_EQ(Count(), static_cast<int>(list->GetCount()));
    // The extra row comes in rounds 0, 3, ... 999, which is 334 times. Round 999 is also the last
    // one, so its extra row ends the list.
    EXPECT_EQ(Count(), 10 + 334);
    EXPECT_EQ(Text(Count() - 1, kColumnTitle), L"多999");
}

TEST_F(SongList, ThePropertiesDialogFollowsTheSelectionAndSaveShowsTheNewTitleAtOnce) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", Paths(5));
    auto* raw = dynamic_cast<MediaList*>(list.get());
    ASSERT_NE(raw, nullptr);
    view.SetList(list.get());
    // A real click selects the row the way a user does, and the properties command then takes that
    // row.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, ViewportPoint(1, kColumnTitle));
    Spin();
    SendMessage(control, WM_COMMAND, MAKEWPARAM(40013, 0), 0);
    CMediaInfoDlg* dialog = view.properties_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog->hwnd()));
    EXPECT_EQ(GetDlgItemText(dialog->hwnd(), CMediaInfoDlg::kFileName), L"/music/歌1.mp3");
    // Another row clicked in the list: the dialog shows it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, ViewportPoint(3, kColumnTitle));
    Spin();
    EXPECT_EQ(dialog->index(), 3);
    EXPECT_EQ(GetDlgItemText(dialog->hwnd(), CMediaInfoDlg::kFileName), L"/music/歌3.mp3");
    orvo_test::TypeInto(dialog->hwnd(), CMediaInfoDlg::kTitle, L"新的歌名");
    orvo_test::ClickControl(dialog->hwnd(), CMediaInfoDlg::kSave);
    // Read straight after the click on save, before the event loop runs again.
    EXPECT_EQ(Text(3, kColumnTitle), L"新的歌名");
    // The shown row leaves the list on another thread: the dialog moves on
    // to the next one on its own thread.
    std::thread worker([&] {
        std::lock_guard lock(raw->Lock());
        raw->RemoveAt(3);
    });
    worker.join();
    // The join only says that the row is gone. The dialog follows through a message, so its text
    // is waited for.
    EXPECT_TRUE(orvo_test::WaitUntil(
        [&] { return GetDlgItemText(dialog->hwnd(), CMediaInfoDlg::kFileName) == L"/music/歌4.mp3"; }));
    // The index stays 3 but names the row that was 4. Four rows are left, so it is the last and
    // there is no next one.
    EXPECT_EQ(dialog->index(), 3);
    EXPECT_FALSE(orvo_test::ControlEnabled(dialog->hwnd(), CMediaInfoDlg::kNext));
    // 关闭: the view forgets it; 40013 again makes a new one.
    orvo_test::ClickControl(dialog->hwnd(), IDCANCEL);
    // The old `dialog` pointer is not used after this; the view is asked again for the new dialog.
    EXPECT_EQ(view.properties_dialog(), nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, ViewportPoint(2, kColumnTitle));
    Spin();
    SendMessage(control, WM_COMMAND, MAKEWPARAM(40013, 0), 0);
    ASSERT_NE(view.properties_dialog(), nullptr);
    EXPECT_EQ(view.properties_dialog()->index(), 2);
}

TEST_F(SongList, DroppedFilesAreAppendedWholeAndInOrder) {
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", {});
    view.SetList(list.get());
    // 309 characters, more than the 260 of MAX_PATH, so a fixed buffer of that size would cut it
    // off.
    const QString longest = "/tmp/" + QString(300, 'x') + ".mp3";
    QMimeData data;
    // The names are not in sorted order, so a list that sorted them would fail.
    data.setUrls({QUrl::fromLocalFile("/music/乙.mp3"), QUrl::fromLocalFile(longest), QUrl::fromLocalFile("/music/甲.ogg")});
    // A drop is preceded by an enter event the target accepts. Both are sent directly, so they are
    // handled before sendEvent returns.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    ASSERT_EQ(list->GetCount(), 3u);
    const std::wstring expected[] = {L"/music/乙.mp3", longest.toStdWString(), L"/music/甲.ogg"};
    for (int i = 0; i < 3; ++i) {
        ComPtr<IMedia> item;
        list->GetItem(i, item.put());
        EXPECT_EQ(std::wstring(item->GetPath()), expected[i]);
    }
    EXPECT_EQ(Count(), 3);
}

TEST_F(SongList, DownloadProgressRedrawsFromTheItemAndACancelRemovesThatItem) {
    ComPtr<IMediaList> downloads = AddList(kDownloadList, L"下载管理", Paths(3, L"/down/d"));
    // The view is tied to the download list apart from the list it shows, which is why the cancel
    // at the end works with another list on screen.
    view.ConnectDownloadList(downloads.get());
    view.SetList(downloads.get());
    ComPtr<IMedia> second;
    downloads->GetItem(1, second.put());
    second->SetProperty(L"size", L"1536");
    second->SetProperty(L"percent", L"50");
    // The bridge's signals, from the download thread as the manager raises them.
    std::thread([&] {
        // The thread is joined before the window's loop runs again, so a signal that waited for
        // the window would never return.
        orvo::DownloadSizeSignal(1, 1536);
        orvo::DownloadPercentSignal(1, 50.0f);
        // Cancelled while a removal is on its way: the message names index 1.
        orvo::DownloadStateSignal(1, 1);
    }).join();
    // The texts come from the item's properties set above: 1536 / 1024 = 1.50. The signals carry
    // an index and values but only cause a redraw.
    EXPECT_EQ(Text(1, kColumnSize), L"1.50");
    EXPECT_EQ(Text(1, kColumnPercent), L"50.00%");
    // d1 moves to index 0 and d2 takes index 1. Looking up index 1 only when the message arrives
    // would remove d2; d2 being the one left shows that the cancelled item itself was found.
    downloads->RemoveAt(0);  // the user removes the first row before the messages arrive
    Spin();
    ASSERT_EQ(downloads->GetCount(), 1u);
    ComPtr<IMedia> left;
    downloads->GetItem(0, left.put());
    EXPECT_EQ(std::wstring(left->GetPath()), L"/down/d2.mp3");
    EXPECT_EQ(Count(), 1);

    // Another list shown: a cancel still removes the item from the download list.
    view.SetList(AddList(kUserList, L"用户", Paths(2)).get());
    // One item is left, so the cancelled download now has index 0.
    std::thread([&] { orvo::DownloadStateSignal(0, 1); }).join();
    Spin();
    EXPECT_EQ(downloads->GetCount(), 0u);
}

TEST_F(SongList, OnlyUserListsQueueTheirVisibleRowsForReading) {
    std::vector<int> queued;
    RecordingReader::queued = &queued;
    // Installed before the list is shown, so that the view's reader is the recording one.
    MediaListView::SetReaderFactory([] { return std::make_unique<RecordingReader>(); });
    ComPtr<IMediaList> list = AddList(kUserList, L"用户", Paths(40));
    ComPtr<IMedia> ready;
    list->GetItem(1, ready.put());
    // A row whose data has already been read needs no reading, so row 1 must not be queued.
    ready->SetProperty(L"ready", L"1");
    view.SetList(list.get());
    view.QueueVisibleItems();
    const int page = static_cast<int>(SendMessage(control, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(page, 5);
    std::vector<int> expected;
    // One row more than a full page, because the row after the last whole one can be partly
    // visible.
    for (int row = 0; row <= page; ++row)
        if (row != 1) expected.push_back(row);
    // An exact match, so a row queued twice would fail too.
    EXPECT_EQ(queued, expected);
    queued.clear();
    SendMessage(control, LVM_ENSUREVISIBLE, 39, 0);
    // The rows come into view once the scroll settles (LVN_ENDSCROLL).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queued.empty() && queued.back() == 39; }, 10000));
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back(), 39);
    queued.clear();
    // The web list has five unread rows in view, so only its type keeps them from being queued.
    view.SetList(AddList(kWebList, L"网", Paths(5)).get());
    view.QueueVisibleItems();
    EXPECT_TRUE(queued.empty());
    // The factory is shared by all views and would outlast this test, whose local vector the
    // recording reader writes to.
    MediaListView::SetReaderFactory(nullptr);
}

int main(int argc, char** argv) {
    // Must come before QApplication, which loads the platform plugin when constructed. A platform
    // chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Called once the application exists and before any test creates a window.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
