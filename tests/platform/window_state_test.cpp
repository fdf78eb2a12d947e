// Window state without a screen: moves through WM_WINDOWPOSCHANGING, showing,
// enabling, capture, leave tracking, accelerators and the back buffer that
// window DCs and WM_PAINT draw into.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/window/accelerator.h"
#include "platform/window/backend.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"

using namespace platform;

namespace {

// One logged message. The defaulted equality lets a test compare a whole log with a literal
// vector.
struct Seen {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// A window that logs every message before anything handles it. The optional handler then gets the
// first say: a nonzero result is the final answer, while zero passes the message on to WindowImpl,
// so a handler can edit a structure behind lparam and still get the default handling.
class Recorder : public WindowImpl {
public:
    // Creation messages arrive while handler is still empty and land in seen, which is why tests
    // clear the log before the step they check.
    explicit Recorder(HWND parent = nullptr, DWORD style = 0) { Create(L"test.recorder", parent, L"", style); }
    // The window has to go here, while seen and handler still exist, because destroying it sends
    // messages to WindowProc.
    ~Recorder() override { DestroyWindow(); }
    std::vector<Seen> seen;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (auto& s : seen) out.push_back(s.msg);
        return out;
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        seen.push_back({msg, wparam, lparam});
        if (handler) {
            if (LRESULT r = handler(msg, wparam, lparam)) return r;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

}  // namespace

TEST(WindowPos, TheChangingHandlerDecidesWhereTheWindowGoes) {
    Recorder w;
    w.handler = [](UINT msg, WPARAM, LPARAM lparam) -> LRESULT {
        // The edit is made in the caller's WINDOWPOS before the move takes effect. Only x changes,
        // from 10 to 40, so the window ends at 40 + 300 = 340 on the right and keeps y at 20.
        if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lparam)->x = 40;  // snapped
        return 0;
    };
    w.seen.clear();
    ASSERT_TRUE(SetWindowPos(w.hwnd(), nullptr, 10, 20, 300, 100, SWP_NOZORDER));
    RECT rc;
    GetWindowRect(w.hwnd(), &rc);
    EXPECT_EQ(rc, (RECT{40, 20, 340, 120}));
    // A top-level window's limits are asked for first.
    EXPECT_EQ(w.Messages(),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    // Entry 4 is WM_SIZE, which carries the new client width in the low word and the height in the
    // high word.
    EXPECT_EQ(w.seen[4].lparam, MAKELPARAM(300, 100));
    // Without a change of place or size only the pair of position messages comes.
    w.seen.clear();
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(w.Messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
}

TEST(WindowPos, ATopLevelWindowsSizeStaysWithinItsLimits) {
    Recorder w;
    w.handler = [](UINT msg, WPARAM, LPARAM lparam) -> LRESULT {
        if (msg != WM_GETMINMAXINFO) return 0;
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = POINT{50, 10};
        // Only the height gets an upper limit here, the width keeps the one already in the
        // structure. So 300 x 40 becomes 300 x 22, 20 x 5 grows to 50 x 10, and 80 x 15 passes
        // unchanged.
        info->ptMaxTrackSize.y = 22;
        return 0;
    };
    struct Case {
        int cx, cy;
        RECT expected;
    } cases[] = {{300, 40, {0, 0, 300, 22}}, {20, 5, {0, 0, 50, 10}}, {80, 15, {0, 0, 80, 15}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetWindowPos(w.hwnd(), nullptr, 0, 0, c.cx, c.cy, SWP_NOZORDER));
        RECT rc;
        GetWindowRect(w.hwnd(), &rc);
        EXPECT_EQ(rc, c.expected) << c.cx << "x" << c.cy;
    }
    // A child is its parent's to size: no limits are asked of it.
    Recorder kid(w.hwnd(), WS_CHILD);
    kid.seen.clear();
    SetWindowPos(kid.hwnd(), nullptr, 0, 0, 100, 100, SWP_NOZORDER);
    // WM_MOVE is missing because the child stays at 0, 0 and only its size changes.
    EXPECT_EQ(kid.Messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}));
}

TEST(WindowPos, ShowMinimiseEnableAndChildIds) {
    Recorder w;
    w.seen.clear();
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
    // false for this first show, true for the minimise that follows.
    EXPECT_FALSE(ShowWindow(w.hwnd(), SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
    EXPECT_TRUE(ShowWindow(w.hwnd(), SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w.hwnd()));
    ShowWindow(w.hwnd(), SW_RESTORE);
    // Minimising and restoring a window that is already visible gives WM_SIZE only. WM_SHOWWINDOW
    // comes once, from the first show.
    EXPECT_EQ(w.seen, (std::vector<Seen>{{WM_SHOWWINDOW, TRUE, 0}, {WM_SIZE, SIZE_MINIMIZED, 0}, {WM_SIZE, SIZE_RESTORED, 0}}));
    // The result tells whether the window was disabled before: FALSE here, TRUE when it is enabled
    // again below.
    EXPECT_FALSE(EnableWindow(w.hwnd(), FALSE));
    EXPECT_FALSE(IsWindowEnabled(w.hwnd()));
    EXPECT_TRUE(EnableWindow(w.hwnd(), TRUE));
    HWND child = CreateWindowEx(0, L"test.recorder", L"", WS_CHILD, 0, 0, 5, 5, w.hwnd(),
                                reinterpret_cast<void*>(uintptr_t{77}), nullptr, nullptr);
    // A window of that class outside WindowImpl refuses its creation.
    EXPECT_EQ(child, nullptr);
    Recorder kid(w.hwnd(), WS_CHILD);
    // Recorder gives its window no id, so the child is found under 0.
    EXPECT_EQ(GetDlgItem(w.hwnd(), 0), kid.hwnd());
    EXPECT_EQ(GetDlgItem(w.hwnd(), 5), nullptr);
}

TEST(WindowInput, CaptureChangesAreAnnounced) {
    Recorder a, b;
    a.seen.clear();
    b.seen.clear();
    EXPECT_EQ(SetCapture(a.hwnd()), nullptr);
    EXPECT_EQ(SetCapture(b.hwnd()), a.hwnd());
    // The loser of the capture is told, with the new holder in lparam. SetCapture itself returns
    // the previous holder, null for the first call.
    EXPECT_EQ(a.seen, (std::vector<Seen>{{WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(b.hwnd())}}));
    ShowWindow(b.hwnd(), SW_SHOW);
    b.seen.clear();
    ShowWindow(b.hwnd(), SW_HIDE);  // hiding lets the capture go
    EXPECT_EQ(GetCapture(), nullptr);
    // The capture is let go before WM_SHOWWINDOW arrives, so a handler for the hide already finds
    // it gone.
    EXPECT_EQ(b.Messages(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_SHOWWINDOW}));
    EXPECT_TRUE(ReleaseCapture());
}

TEST(WindowInput, LeaveTrackingIsOnePerArmingAndCursors) {
    Recorder w;
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = w.hwnd();
    ASSERT_TRUE(TrackMouseEvent(&tme));
    // Taking the tracking also disarms it, so one TrackMouseEvent call yields one leave and the
    // second take finds nothing.
    EXPECT_TRUE(detail::TakeLeaveTracking(w.hwnd()));
    EXPECT_FALSE(detail::TakeLeaveTracking(w.hwnd()));
    TrackMouseEvent(&tme);
    // Adding TME_CANCEL undoes the arming made just above, so there is nothing to take afterwards.
    tme.dwFlags = TME_LEAVE | TME_CANCEL;
    TrackMouseEvent(&tme);
    EXPECT_FALSE(detail::TakeLeaveTracking(w.hwnd()));
    EXPECT_EQ(LoadCursor(nullptr, L"nope"), nullptr);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    SetCursor(hand);
    EXPECT_EQ(GetCursor(), hand);
}

TEST(Accelerators, CharactersBecomeCommands) {
    Recorder w;
    // The entry without FVIRTKEY matches the character of a WM_CHAR, and case counts. The FVIRTKEY
    // entry matches the key code of a WM_KEYDOWN. That is why 'P' and a WM_KEYDOWN carrying 'p'
    // both fail below.
    const ACCEL entries[] = {{0, 'p', 10}, {FVIRTKEY, 0x71, 11}};
    HACCEL table = CreateAcceleratorTable(entries, 2);
    ASSERT_NE(table, nullptr);
    // With no buffer the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 2);
    struct Case {
        UINT msg;
        WPARAM key;
        int translated;
    };
    for (Case c : {Case{WM_CHAR, 'p', 1}, Case{WM_CHAR, 'P', 0}, Case{WM_KEYDOWN, 'p', 0}, Case{WM_KEYDOWN, 0x71, 1},
                   Case{WM_KEYUP, 0x71, 0}}) {
        w.seen.clear();
        MSG msg;
        msg.hwnd = w.hwnd();
        msg.message = c.msg;
        msg.wParam = c.key;
        EXPECT_EQ(TranslateAccelerator(w.hwnd(), table, &msg), c.translated) << c.key;
        // A match sends the window exactly one message and a miss sends none, so the log's size
        // equals the return value.
        EXPECT_EQ(w.seen.size(), static_cast<size_t>(c.translated));
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST(WindowPaint, ReleasingAWindowDcShowsWhatItCouldDrawOn) {
    std::vector<QRect> shown;
    WindowPaintHooks hooks;
    hooks.flush = [&shown](HWND, const QRect& rect) { shown.push_back(rect); };
    SetWindowPaintHooks(hooks);
    Recorder w;
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 20, 10, SWP_NOZORDER);
    struct Case {
        const char* what;
        std::optional<RECT> clip;
        QRect expected;
    };
    // RECT holds exclusive right and bottom edges, QRect a width and height. {2, 3, 7, 8} is
    // therefore 5 by 5, and {15, 5, 40, 30} cut to the 20 by 10 client area leaves 5 by 5 at 15,
    // 5.
    const Case cases[] = {
        {"unclipped: the client area", std::nullopt, QRect(0, 0, 20, 10)},
        {"clipped: the clip", RECT{2, 3, 7, 8}, QRect(2, 3, 5, 5)},
        {"a clip past the edge: what of it is inside", RECT{15, 5, 40, 30}, QRect(15, 5, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting empty lets the comparison also prove that one release flushes exactly once.
        shown.clear();
        HDC dc = GetDC(w.hwnd());
        if (c.clip) IntersectClipRect(dc, c.clip->left, c.clip->top, c.clip->right, c.clip->bottom);
        EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
        EXPECT_EQ(shown, std::vector<QRect>{c.expected});
    }
    // The hook holds a reference to the local vector, so it must be removed before the test
    // returns.
    SetWindowPaintHooks(WindowPaintHooks{});
}

TEST(WindowPaint, WindowDcsAndPaintingDrawIntoTheBackBuffer) {
    Recorder w;
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 20, 10, SWP_NOZORDER);
    // Paints red over the whole client area each time, leaving it to BeginPaint's clipping to
    // limit what changes. Returning 1 keeps WM_PAINT from reaching the default handling as well.
    w.handler = [&w](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_PAINT) return 0;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w.hwnd(), &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all{0, 0, 20, 10};
        FillRect(dc, &all, red);  // cut to what was invalid
        DeleteObject(red);
        EndPaint(w.hwnd(), &ps);
        return 1;
    };
    // The steps build two colours: this first paint makes everything red, the window DC then
    // covers it all in blue, and the last update repaints only the invalid 5 by 5 corner. Pixel 1,
    // 1 must end red and pixel 10, 1 blue.
    UpdateWindow(w.hwnd());  // a new buffer is all invalid
    ValidateRect(w.hwnd(), nullptr);
    HDC dc = GetDC(w.hwnd());
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 20, 10};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
    RECT part{0, 0, 5, 5};
    InvalidateRect(w.hwnd(), &part, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(w.hwnd(), &update, FALSE));
    EXPECT_EQ(update, part);
    w.seen.clear();
    UpdateWindow(w.hwnd());
    EXPECT_EQ(w.Messages(), (std::vector<UINT>{WM_PAINT}));  // no erase was asked for
    EXPECT_FALSE(GetUpdateRect(w.hwnd(), nullptr, FALSE));
    const QImage* image = WindowBackBuffer(w.hwnd());
    ASSERT_NE(image, nullptr);
    // The mask drops the alpha byte, leaving the colour as 0xRRGGBB.
    EXPECT_EQ(image->pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image->pixel(10, 1) & 0xFFFFFF, 0x0000FFu);

    // The region belongs to the window once given.
    HRGN rgn = CreateRectRgn(0, 0, 5, 5);
    EXPECT_TRUE(SetWindowRgn(w.hwnd(), rgn, FALSE));
    // GetWindowRgn fills a region the caller supplies and still owns, so copy is deleted at the
    // end while rgn is not.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(w.hwnd(), copy), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(copy, 4, 4));
    // The right edge is exclusive: x = 4 is the last column inside a region 5 wide.
    EXPECT_FALSE(PtInRegion(copy, 5, 4));
    SetWindowRgn(w.hwnd(), nullptr, FALSE);
    // ERROR here means that the window has no region any more.
    EXPECT_EQ(GetWindowRgn(w.hwnd(), copy), ERROR);
    DeleteObject(copy);
}
