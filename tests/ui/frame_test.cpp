// Skinned frames on real windows of Qt's offscreen platform, driven by Qt
// input events: routing to the shapes, clicks, drags, painting, theme
// changes, accelerators and the window's own move loop.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTimer>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/com/com_ptr.h"
#include "platform/window/message_loop.h"
#include "platform/window/tooltips.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/shapes/shape_tab.h"
#include "skin/skin_mgr.h"
#include "tests/ui/frame_test_support.h"

using namespace platform;
using namespace Skin;
using frame_test::TestFrame;
using Log = std::vector<std::string>;

namespace {

// Written on the first call and then shared by every later test of the process. The folder belongs
// to the test that asked first, since TempDir goes by the running test, so the first call has to
// come from inside a test, and no test may change the files.
const std::string& ThemeDir() {
    static const std::string dir = frame_test::WriteFrameTheme(orvo_test::TempDir("frame-theme"));
    return dir;
}

// Gives each test a shown frame with the theme's shapes. The theme is loaded before the frame is
// created, because the frame takes its size and shapes from it. The frame is declared after mgr
// and so goes first, while the skin manager is still held.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetSkinMgr(mgr.put()), S_OK);
        ASSERT_EQ(mgr->LoadTheme((ThemeDir() + "/theme.conf").c_str()), S_OK);
        // An empty rectangle: only the position is given here, and the theme adds the size of 160
        // by 60, which makes the window's edges 40, 30, 200, 90.
        ASSERT_TRUE(frame.CreateFrame(L"test.frame", L"frame", RECT{40, 30, 40, 30}));
        ShowWindow(frame.hwnd(), SW_SHOW);
        ASSERT_NE(frame.widget(), nullptr);
    }
    ComPtr<ISkinMgr> mgr;
    TestFrame frame;
};

// Ids in the order in which the frame holds its shapes. Where shapes overlap, the earlier one is
// on top.
std::vector<int> Ids(const TestFrame& f) {
    std::vector<int> ids;
    for (Shape* s : f.shapes()) ids.push_back(s->id());
    return ids;
}

}  // namespace

TEST_F(Frame, TakesSizeRegionAndShapesFromTheTheme) {
    const RECT rc = frame.WindowRect();
    EXPECT_EQ(rc, (RECT{40, 30, 200, 90}));
    EXPECT_EQ(Ids(frame), (std::vector<int>{4, 3, 5, 6, 7, 20, 21, 22}));
    // GetWindowRgn copies into a region that must already exist, hence the empty one. ERROR would
    // mean that the window has no region at all.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(frame.hwnd(), rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 1, 1));  // a cut corner
    EXPECT_TRUE(PtInRegion(rgn, 3, 3));
    DeleteObject(rgn);
    // Painting: background, a button face, shapes made first on top, and the
    // hidden image neither painted nor hit.
    struct Case {
        int x, y;
        uint32_t colour;
        LRESULT hit;
    };
    // Image 5 covers 4 to 20 both ways and image 7 covers 14 to 24. Both hold (18, 18), where 5
    // wins as the earlier shape, while (22, 22) lies in 7 alone. Hidden image 6 covers (30, 10),
    // yet the point counts as background, which answers HTCAPTION so that the window can be
    // dragged by it.
    const Case cases[] = {
        {120, 30, frame_test::kBackground, HTCAPTION},
        {140, 18, frame_test::kButton[1], HTCLIENT},
        {18, 18, frame_test::kImage[1], HTCLIENT},    // image 5 over image 7
        {22, 22, frame_test::kThumb[3], HTCLIENT},    // image 7 where 5 is not
        {30, 10, frame_test::kBackground, HTCAPTION},  // hidden image 6
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame.Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
        EXPECT_EQ(frame.HitTest(POINT{c.x, c.y}), c.hit) << c.x << "," << c.y;
    }
    // Each shape with a tip is a tool once.
    const auto tools = GetWindowTools(frame.hwnd());
    // Only three of the eight shapes have a tip.
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0].text, L"关闭");
}

// A click needs its press and its release on the same shape. Close and minimize send their command
// first and then the system command, while an image sends the command alone.
TEST_F(Frame, ButtonsImagesAndTheSystemCommands) {
    struct Case {
        const char* name;
        std::vector<std::pair<char, POINT>> steps;  // m(ove), d(own), u(p)
        Log log;
    };
    const POINT close{145, 10}, minimize{125, 10}, image{10, 10}, background{120, 30};
    // The last two cases are the ones without a click: a release on another button logs nothing,
    // and a press on the background starts a move of the window, so that a release meant for the
    // close button only ends that move.
    const Case cases[] = {
        {"close", {{'m', close}, {'d', close}, {'u', close}}, {"command 4", "syscommand close"}},
        {"minimize", {{'m', minimize}, {'d', minimize}, {'u', minimize}}, {"command 3", "syscommand minimize"}},
        {"image", {{'m', image}, {'d', image}, {'u', image}}, {"command 5"}},
        {"pressed on one, released on another", {{'m', close}, {'d', close}, {'m', minimize}, {'u', minimize}}, {}},
        {"pressed on the background", {{'m', background}, {'d', background}, {'u', close}}, {"enter move", "exit move"}},
    };
    for (const Case& c : cases) {
        // All cases use the same frame, so its log starts empty for each.
        frame.log.clear();
        for (auto [kind, p] : c.steps) {
            if (kind == 'm') frame.Move(p.x, p.y);
            if (kind == 'd') frame.Press(p.x, p.y);
            if (kind == 'u') frame.Release(p.x, p.y);
        }
        EXPECT_EQ(frame.log, c.log) << c.name;
        // A press on the background began a move of the window: put it back.
        SetWindowPos(frame.hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The hot face moves with the pointer; leaving the window resets it.
    auto* close_button = FindShapeAs<ShapeButton>(&frame, 4);
    auto* min_button = FindShapeAs<ShapeButton>(&frame, 3);
    frame.Move(close.x, close.y);
    // State 1 is the normal face and 2 the hot one; the same numbers index the colours of kButton.
    EXPECT_EQ(close_button->state(), 2);
    EXPECT_EQ(frame.Pixel(150, 18), frame_test::kButton[2]);
    frame.Move(minimize.x, minimize.y);
    EXPECT_EQ(close_button->state(), 1);
    EXPECT_EQ(min_button->state(), 2);
    // No other shape turns hot when the pointer leaves the window, so the reset has to come from
    // the leave itself.
    frame.Leave();
    EXPECT_EQ(min_button->state(), 1);
}

TEST_F(Frame, SliderDragsAndTrackClicks) {
    auto* slider = FindShapeAs<ShapeSlider>(&frame, 20);  // at (4, 44), 100 x 10, thumb 10
    ASSERT_NE(slider, nullptr);
    // The thumb takes 10 of the 100 pixels, which leaves 90 to travel: with a range of 0 to 90 one
    // pixel is one step, and the expected positions can be read off the coordinates.
    slider->SetRange(0, 90);
    slider->SetPos(0);
    frame.log.clear();
    // Drag the thumb out of the window: tracking, then one end at the release.
    frame.Move(7, 49);
    frame.Press(7, 49);
    // The thumb centres on the pointer, wherever it was gripped: 54 less the left edge 4 and half
    // a thumb, 5, gives 45. The press at 7 would give -2, which is held at 0, so it changes
    // nothing and logs nothing.
    frame.Move(54, 49);
    // Setting the position during a drag must neither be reported as a scroll nor end the drag.
    slider->SetPos(10);  // a position tick meanwhile
    // Far outside the window, which works only because the slider holds the capture; the position
    // stops at the end of the range, 90.
    frame.Move(400, 49);
    frame.Release(400, 49);
    EXPECT_EQ(frame.log, (Log{"hscroll 20 45 thumbtrack", "hscroll 20 90 thumbtrack", "hscroll 20 90 endscroll"}));
    EXPECT_EQ(GetCapture(), nullptr);
    // A track click jumps and reports once, at the release.
    frame.log.clear();
    frame.Move(54, 49);
    frame.Press(54, 49);
    // The press on the track is silent, so a listener that acts on each report acts once per
    // click.
    EXPECT_TRUE(frame.log.empty());
    frame.Release(54, 49);
    EXPECT_EQ(frame.log, (Log{"hscroll 20 45 endscroll"}));
    // The thumb is painted where the position says.
    EXPECT_EQ(frame.Pixel(4 + 45, 49), frame_test::kThumb[2]);
}

// The popup takes the mouse away in the middle of a drag. The slider has to end the drag then,
// with the position reached so far, because the release may never arrive.
TEST_F(Frame, APopupOpeningDuringADragEndsItOnce) {
    auto* slider = FindShapeAs<ShapeSlider>(&frame, 20);
    slider->SetRange(0, 90);
    slider->SetPos(0);
    frame.log.clear();
    frame.Move(7, 49);
    frame.Press(7, 49);
    frame.Move(54, 49);
    QMenu menu;
    menu.addAction("x");
    menu.popup(QPoint(300, 300));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(slider->dragging());
    menu.hide();
    // A release that does come late finds no drag, so the log keeps its two entries: the tracking
    // at 45 and one end.
    frame.Release(54, 49);
    ASSERT_EQ(frame.log.size(), 2u);
    EXPECT_EQ(frame.log.back(), "hscroll 20 45 endscroll");
}

TEST_F(Frame, LedLabelAndTimers) {
    auto* led = FindShapeAs<ShapeLed>(&frame, 21);  // at (4, 26), pitch 6
    led->SetText(L"12:34:56");
    // Cell 5 starts at x = 4 + 5 * 6 = 34 and holds the second colon. Cell 6 would hold the 5. The
    // shape is 66 pixels wide, room for eleven cells, so the cut comes from a limit of six
    // characters and not from the width.
    EXPECT_EQ(frame.Pixel(4 + 5 * 6 + 2, 30), frame_test::DigitColour(':'));
    EXPECT_EQ(frame.Pixel(4 + 6 * 6 + 2, 30), frame_test::kBackground);  // the seventh is cut
    auto* label = FindShapeAs<ShapeLabel>(&frame, 22);
    const wchar_t* texts[] = {L"一", L"二"};
    label->SetTexts(texts, 2, 20);
    std::vector<int> seen;
    QEventLoop wait;
    // Declared after everything its handler uses, so it is destroyed first and cannot fire into
    // objects that are gone.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        seen.push_back(label->index());
        // Twelve samples at 10 ms cover about 120 ms, several turns of a rotation set to 20.
        if (seen.size() == 12) wait.quit();
    });
    tick.start(10);
    wait.exec();
    // The rotation went over both texts and never to the empty third slot.
    EXPECT_NE(std::find(seen.begin(), seen.end(), 1), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), 2), seen.end());
    // A single text ends the rotation; otherwise the next turn would replace it.
    label->SetText(L"x");
    EXPECT_FALSE(label->rotating());
}

TEST_F(Frame, AccelCharactersThroughTheLoopFilter) {
    // Made before the second frame, so that it outlives the frame whose filter it holds.
    MessageLoop loop;
    frame.log.clear();
    // Made before the loop: the frame registers its filter when created, so
    // make a second frame inside this loop.
    TestFrame second;
    ASSERT_TRUE(second.CreateFrame(L"test.frame", L"second", RECT{300, 30, 300, 30}));
    ShowWindow(second.hwnd(), SW_SHOW);
    // Runs only once the loop does, so the keys pass through the loop's filter. In this theme p
    // stands for command 5 and q for nothing.
    QTimer::singleShot(0, [&] { QTest::keyClicks(second.widget(), "qp"); });
    // Ends the loop; without it Run would not return.
    QTimer::singleShot(100, [] { PostQuitMessage(0); });
    loop.Run();
    EXPECT_EQ(second.log, (Log{"command 5"}));
}

// A theme change moves the shapes the frame already has, by their ids. A shape the new layout
// leaves out keeps its old place, and no shape is made for an id the frame did not have, as 30
// shows.
TEST_F(Frame, ThemeChangeMovesShapesAndCreatesNone) {
    const int hooks = frame.theme_hooks;
    ASSERT_EQ(mgr->LoadTheme((ThemeDir() + "/moved.conf").c_str()), S_OK);
    // The frame's own theme hook runs once per successful load.
    EXPECT_EQ(frame.theme_hooks, hooks + 1);
    EXPECT_EQ(frame.FindShape(5)->rect(), (RECT{80, 26, 96, 42}));
    EXPECT_EQ(frame.FindShape(21)->rect(), (RECT{4, 26, 70, 36}));  // not in the new layout: stays
    EXPECT_EQ(frame.FindShape(30), nullptr);
    EXPECT_EQ(frame.Pixel(88, 34), frame_test::kImage[1]);
    // Image 5 stood here before the change: its old place has to be repainted, and it answers as
    // background again.
    EXPECT_EQ(frame.Pixel(10, 10), frame_test::kBackground);
    EXPECT_EQ(frame.HitTest(POINT{10, 10}), HTCAPTION);
    // A theme that fails to load changes nothing.
    EXPECT_EQ(mgr->LoadTheme((ThemeDir() + "/missing.conf").c_str()), E_FAIL);
    // The layout is still that of moved.conf, the last theme that loaded, and not the first one.
    EXPECT_EQ(frame.FindShape(5)->rect(), (RECT{80, 26, 96, 42}));
    EXPECT_EQ(GetWindowTools(frame.hwnd()).size(), 3u);  // replaced, not added again
}

TEST_F(Frame, DraggedByItsBackgroundThroughTheMoveLoop) {
    struct Case {
        const char* name;
        POINT from;
        bool moves;
    };
    // The hidden shape's point lies in image 6, which lets the press through to the background. A
    // press on the button belongs to the button, so the window stays where it is.
    for (const Case& c : {Case{"background", {120, 30}, true}, Case{"hidden shape", {30, 10}, true},
                          Case{"button", {145, 10}, false}}) {
        SetWindowPos(frame.hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        frame.log.clear();
        frame.changing = 0;
        frame.Move(c.from.x, c.from.y);
        frame.Press(c.from.x, c.from.y);
        // The pointer's path in client coordinates of the window as it stood.
        for (int step = 1; step <= 2; ++step) {
            const RECT rc = frame.WindowRect();
            // Client coordinates shift as the window follows the pointer, so the distance already
            // moved is taken off. In the background case, step 2 aims at x = 120 + 20; the window
            // has gone from 40 to 50 by then, so the client x is 130, which is still 180 on the
            // screen.
            frame.Move(c.from.x + 10 * step - (rc.left - 40), c.from.y + 5 * step - (rc.top - 30));
        }
        const RECT rc = frame.WindowRect();
        // With the window already 20 to the right and 10 down, this is the point of the press
        // again, so the release itself moves nothing.
        frame.Release(c.from.x + 20 - (rc.left - 40), c.from.y + 10 - (rc.top - 30));
        const RECT moved = frame.WindowRect();
        if (c.moves) {
            EXPECT_EQ(moved, (RECT{60, 40, 220, 100})) << c.name;
            // Must hold before front() and back(), which are undefined on an empty log.
            ASSERT_FALSE(frame.log.empty()) << c.name;
            EXPECT_EQ(frame.log.front(), "enter move") << c.name;
            EXPECT_EQ(frame.log.back(), "exit move") << c.name;
            // One change for each of the two steps, none for the release.
            EXPECT_EQ(frame.changing, 2) << c.name;
        } else {
            EXPECT_EQ(moved, (RECT{40, 30, 200, 90})) << c.name;
        }
    }
}

TEST_F(Frame, ResizingStretchesTheRegionButNotWhenMaximised) {
    // Grows the window from 160 by 60 to 200 by 80; the region from the theme has to be stretched
    // with it, or the new part would be cut away.
    SetWindowPos(frame.hwnd(), nullptr, 0, 0, 200, 80, SWP_NOMOVE | SWP_NOZORDER);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(frame.hwnd(), rgn), ERROR);
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box, (RECT{0, 0, 200, 80}));
    EXPECT_FALSE(PtInRegion(rgn, 198, 1));  // the corner notch followed the edge
    // This was the notch at the old right edge; it is now well inside the top border.
    EXPECT_TRUE(PtInRegion(rgn, 158, 1));
    // Only the message is sent, with a size of 300 by 100, and the window itself stays as it was.
    // The region must not follow it: its box is still 200 by 80 afterwards.
    SendMessage(frame.hwnd(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 100));
    GetWindowRgn(frame.hwnd(), rgn);
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box, (RECT{0, 0, 200, 80}));
    DeleteObject(rgn);
}

// A frame that keeps its place under "ui.place-test", in theme window `window`.
template <PlaceKind Kind>
class PlacedFrame : public DreamFrame<PlacedFrame<Kind>> {
public:
    // The key and the kind are constants of the class, so RestorePlace and SavePlace take nothing
    // but the configuration.
    static constexpr const wchar_t* kPlaceKey = L"ui.place-test";
    static constexpr PlaceKind kPlaceKind = Kind;
    explicit PlacedFrame(int window) : window_(window) {}
    // Destroys the window while this class's part still exists; in the base destructor ThemeWindow
    // and OnTheme could no longer be reached.
    ~PlacedFrame() override { this->DestroyWindow(); }
    int ThemeWindow() const { return window_; }
    void OnTheme(ISkinScheme* scheme) { this->FitToBackground(scheme); }

private:
    int window_;
};

// Creates a frame at 5, 5, 25, 25, restores its place from the setting (null for none) and returns
// where it then stands. If the frame cannot be created, the result is an empty rectangle and
// *moved is left as the caller set it.
template <PlaceKind Kind>
RECT PlaceAfterRestore(int window, const wchar_t* setting, bool* moved) {
    ComPtr<orvo::IConfig> config;
    orvo::GetConfig(config.put());
    // Clears what an earlier case stored, so that a null setting really means none.
    config->RemovePrefix(L"ui.place-test");
    if (setting) config->SetString(L"ui.place-test", setting);
    PlacedFrame<Kind> frame(window);
    RECT rc{0, 0, 0, 0};
    if (!frame.CreateFrame(L"test.placed", L"placed", RECT{5, 5, 25, 25})) return rc;
    *moved = frame.RestorePlace(config.get());
    GetWindowRect(frame.hwnd(), &rc);
    return rc;
}

// A setting wins over the theme, and text that is not a place counts as no setting: window 33 then
// takes the theme's rectangle. With the position alone, 300 200 900 700 gives only the corner, and
// the theme's 160 by 60 makes the far edges 460 and 260.
TEST(FramePlace, TheSettingElseTheThemesFirstControlGivesThePositionAndWhereAskedTheSize) {
    ComPtr<ISkinMgr> mgr;
    GetSkinMgr(mgr.put());
    ASSERT_EQ(mgr->LoadTheme((ThemeDir() + "/theme.conf").c_str()), S_OK);
    struct Case {
        int window;
        bool sized;
        const wchar_t* setting;
        RECT expect;
        bool moved;
    } cases[] = {
        {31, false, nullptr, {40, 30, 200, 90}, true},              // the theme's place, its own size
        {31, false, L"300 200 900 700", {300, 200, 460, 260}, true},  // the size stays the theme's
        {31, true, L"300 200 900 700", {300, 200, 900, 700}, true},
        {33, true, L"garbage", {10, 200, 310, 220}, true},
        {35, true, nullptr, {5, 5, 25, 25}, false},  // the theme has no such window: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Starts as the opposite of what is expected, so a helper that returns early cannot pass
        // by chance.
        bool moved = !c.moved;
        // The kind is a template argument, so the run-time flag has to choose between two
        // instantiations.
        const RECT rc = c.sized ? PlaceAfterRestore<PlaceKind::kPositionAndSize>(c.window, c.setting, &moved)
                                : PlaceAfterRestore<PlaceKind::kPosition>(c.window, c.setting, &moved);
        EXPECT_EQ(rc, c.expect);
        EXPECT_EQ(moved, c.moved);
    }
}

TEST(FramePlace, SavedUnderTheFramesOwnKey) {
    ComPtr<ISkinMgr> mgr;
    GetSkinMgr(mgr.put());
    ASSERT_EQ(mgr->LoadTheme((ThemeDir() + "/theme.conf").c_str()), S_OK);
    ComPtr<orvo::IConfig> config;
    orvo::GetConfig(config.put());
    config->RemovePrefix(L"ui.place-test");
    PlacedFrame<PlaceKind::kPositionAndSize> frame(31);
    ASSERT_TRUE(frame.CreateFrame(L"test.placed", L"placed", RECT{5, 5, 25, 25}));
    // The call takes a width and a height, but the stored text holds edges: 70 + 300 = 370 and 80
    // + 90 = 170.
    SetWindowPos(frame.hwnd(), nullptr, 70, 80, 300, 90, SWP_NOZORDER | SWP_NOACTIVATE);
    frame.SavePlace(config.get());
    const wchar_t* saved = config->GetString(L"ui.place-test");
    // A std::wstring must not be built from a null pointer, so this check has to stop the test
    // first.
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::wstring(saved), L"70 80 370 170");
}

TEST(FrameTabs, HotAndSelection) {
    ComPtr<ISkinMgr> mgr;
    GetSkinMgr(mgr.put());
    ASSERT_EQ(mgr->LoadTheme((ThemeDir() + "/theme.conf").c_str()), S_OK);
    TestFrame frame(33);
    ASSERT_TRUE(frame.CreateFrame(L"test.frame", L"tabs", RECT{10, 200, 10, 200}));
    ShowWindow(frame.hwnd(), SW_SHOW);
    auto* tab = FindShapeAs<ShapeTab>(&frame, 23);
    ASSERT_NE(tab, nullptr);
    // An index of -1 appends, so the tabs are 0, 1 and 2 from left to right: x = 150 falls on tab
    // 1 and x = 250 on tab 2.
    tab->InsertItem(-1, L"本地", 0);
    tab->InsertItem(-1, L"网络", 0);
    tab->InsertItem(-1, L"下载", 0);  // 100 pixels each
    frame.Move(150, 10);
    EXPECT_EQ(tab->hot(), 1);
    EXPECT_EQ(frame.Pixel(150, 10), frame_test::kTab[2]);
    frame.Press(250, 10);
    frame.Release(250, 10);
    EXPECT_EQ(tab->GetCurSel(), 2);
    // Press and release together report the change of selection once.
    EXPECT_EQ(frame.log, (Log{"notify 23 selchange"}));
    frame.Leave();
    EXPECT_EQ(tab->hot(), -1);
    // Face 1 is a normal tab, 2 the hot one and 3 the selected one. Leaving the window clears the
    // hot tab but not the selection.
    EXPECT_EQ(frame.Pixel(150, 10), frame_test::kTab[1]);
    EXPECT_EQ(frame.Pixel(250, 10), frame_test::kTab[3]);
}

// F2, F3 and F4, as the 查看 menu shows them, reach the main window and the
// mini controller through the default theme's accelerator table as the
// commands of the window toggles.
TEST(FrameTool, TheDefaultThemesFunctionKeysToggleTheWindows) {
    // Window 30 knows all three keys. Window 34 knows only F2, so F3 and F4 must give no command
    // there.
    const struct {
        int kind;
        std::vector<std::string> commands;
    } cases[] = {{30, {"command 51\n", "command 52\n", "command 53\n"}}, {34, {"command 51\n"}}};
    for (const auto& c : cases) {
        const std::string command = std::string(ORVO_FRAME_TOOL) + " " + ORVO_DEFAULT_THEME + " " +
                                    std::to_string(c.kind) + " --script \"key F2; key F3; key F4; key q\" 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) out += buf;
        // pclose waits for the tool and returns its exit status, so a crash after the right output
        // still fails.
        EXPECT_EQ(pclose(pipe), 0);
        std::string commands;
        // Collects each piece from "command " to the end of its line and drops the other output.
        // The text is also found inside "syscommand", so an unexpected system command would spoil
        // the comparison too.
        for (size_t at = out.find("command "); at != std::string::npos; at = out.find("command ", at + 1))
            commands += out.substr(at, out.find('\n', at) - at + 1);
        std::string want;
        for (const std::string& line : c.commands) want += line;
        // "q" is F2's virtual-key code as a character: typed, it is no key.
        EXPECT_EQ(commands, want) << c.kind << "\n" << out;
    }
}

// The developer tool answers clicks, drags, keys and theme changes as the frame does.
TEST(FrameTool, ScriptedInputAndThemeChange) {
    const std::string dir = ThemeDir();
    const std::string png = orvo_test::TempDir("frame-tool") + "/f.png";
    // Error output is dropped, so only what the tool prints on its standard output is compared.
    const std::string command = std::string(ORVO_FRAME_TOOL) + " " + dir + "/theme.conf 31 --script \"" +
                                "hit 1 1; hit 120 30; hit 10 10; move 145 10; down 145 10; up 145 10; "
                                "slider 20 0 90 0; move 7 49; down 7 49; move 400 49; up 400 49; key p; "
                                "pixel 120 30; theme " + dir + "/moved.conf; hit 88 34; theme /nonexistent.conf; "
                                "png " + png + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    EXPECT_EQ(pclose(pipe), 0);
    // The whole output is compared, so a step that should print nothing, such as a plain move or a
    // theme that loads, would fail the test by printing. The slider drag repeats the earlier
    // arithmetic: x = 400 is past the end, so 90 is tracked and then ended.
    const std::string expected =
        "window 31 160 60\n"
        "shape 4 ShapeButton 138 4 158 20 visible\n"
        "shape 3 ShapeButton 116 4 136 20 visible\n"
        "shape 5 ShapeImage 4 4 20 20 visible\n"
        "shape 6 ShapeImage 24 4 40 20 hidden\n"
        "shape 7 ShapeImage 14 14 24 24 visible\n"
        "shape 20 ShapeSlider 4 44 104 54 visible\n"
        "shape 21 ShapeLed 4 26 70 36 visible\n"
        "shape 22 ShapeLabel 44 4 112 20 visible\n"
        "hit 1 1 outside\n"
        "hit 120 30 caption\n"
        "hit 10 10 client 5\n"
        "command 4\n"
        "syscommand close\n"
        "hscroll 20 90 thumbtrack\n"
        "hscroll 20 90 endscroll\n"
        "command 5\n"
        "pixel 120 30 303030\n"
        "hit 88 34 client 5\n"
        "theme failed: /nonexistent.conf\n"
        "png " + png + "\n";
    EXPECT_EQ(out, expected);
    // The picture is taken after the failed theme, so it still has to show moved.conf's layout,
    // with image 5 at (88, 34).
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // The top byte of a pixel is its alpha: 0 means fully transparent.
    EXPECT_EQ(image.pixel(0, 0) >> 24, 0u);  // cut by the region
    EXPECT_EQ(image.pixel(88, 34) & 0xFFFFFFu, frame_test::kImage[1]);
}

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform while it is constructed. A
    // value already in the environment is kept, so the tests can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must outlive every test, as widgets need it. It also takes Qt's own options out of the
    // arguments before GoogleTest reads the rest.
    QApplication app(argc, argv);
    // Before the tests, whose frames expect a widget behind each window.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
