// The built-in visualisation effect drawing into real memory DCs with the
// default theme's bar picture: bar counts and heights, the halfway smoothing,
// odd view widths, bars taller than the picture, colour texts and the
// interface operations; and the view's composition over its background: a
// tick shows the window only what changed, and what it shows is the frame
// drawn whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/raster.h"
#include "platform/shell/special_folders.h"
#include "platform/window/window.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "ui/main/visual_effect.h"
#include "ui/main/visual_view.h"
#include "ui/player/ui_player.h"

using namespace platform;

namespace {

// Feeds the effect known level bytes and checks the outcome twice: in the heights LastHeights
// reports and in the pixels left on a memory bitmap. Canvas clears that bitmap to kGround, so a
// pixel counts as drawn when it differs from this colour. Effect holds the object under test and
// Levels builds its input. The last test runs two views from one LevelsPlayer, each with an effect
// of its own, and needs both to draw the same number of frames.
constexpr COLORREF kGround = RGB(1, 2, 3);

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(nullptr, w, h);
        old_ = SelectObject(dc_, bitmap_);
        Clear();
    }
    ~Canvas() {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back in first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    void Clear() {
        HBRUSH brush = CreateSolidBrush(kGround);
        RECT all{0, 0, w_, h_};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    HDC dc() const { return dc_; }
    RECT rect() const { return RECT{0, 0, w_, h_}; }
    // Height of the drawn column at x, counted from the bottom.
    int ColumnHeight(int x) const {
        int n = 0;
        while (n < h_ && GetPixel(dc_, x, h_ - 1 - n) != kGround) ++n;
        return n;
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// The effect as its users hold it: one reference, through the interface.
class Effect {
public:
    Effect() {
        SetResourceFolder(ORVO_PROGRAM_DIR);
        CFoo* made = nullptr;
        EXPECT_EQ(CreateVisualEffect(&made), S_OK);
        EXPECT_EQ(made->QueryInterface(IID_IWMPEffects2, reinterpret_cast<void**>(effects_.put())), S_OK);
        // A borrowed pointer: effects_ holds the reference that keeps the object alive, so foo_ is
        // not released by itself.
        foo_ = made;
    }
    CFoo* operator->() const { return foo_; }
    IWMPEffects2* effects() const { return effects_.get(); }

private:
    ComPtr<IWMPEffects2> effects_;
    CFoo* foo_ = nullptr;
};

// Sets the first 256 bytes of row 0 of frequency to value and zeroes everything else. memset keeps
// only the low byte, so value has to lie in 0 to 255.
std::unique_ptr<TimedLevel> Levels(int value) {
    auto levels = std::make_unique<TimedLevel>();
    std::memset(levels.get(), 0, sizeof(TimedLevel));
    std::memset(levels->frequency[0], value, 256);
    return levels;
}

TEST(VisualEffect, AHundredPixelViewShows25BarsOfTenBytesEach) {
    Effect effect;
    Canvas canvas(100, 40);
    // Each bar's ten bytes are equal, so its average is exact. The tail of 255 would show if it
    // leaked into the last bar: averaged with ten bytes of 240 it gives 245, which scales to 38
    // and a height of 20 instead of 19.
    auto levels = Levels(0);
    // Bar i averages bytes 10i..10i+9; the last 6 bytes are never shown.
    for (int b = 0; b < 256; ++b) levels->frequency[0][b] = static_cast<uint8_t>(b < 250 ? (b / 10) * 10 : 255);
    RECT rect = canvas.rect();
    ASSERT_EQ(effect->Render(levels.get(), canvas.dc(), &rect), S_OK);
    const std::vector<int> heights = effect->LastHeights();
    ASSERT_EQ(heights.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        const int average = i * 10;
        // The target is the view's height times average / 256, and the first frame goes half the
        // way there from 0, plus 1. For bar 24: 40 * 240 / 256 = 37, and 37 / 2 + 1 = 19.
        const int expected = (40 * average / 256) / 2 + 1;
        EXPECT_EQ(heights[static_cast<size_t>(i)], expected);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas.ColumnHeight(4 * i + x), expected);
        EXPECT_EQ(canvas.ColumnHeight(4 * i + 3), 0) << "the gap between bars";
    }
}

// Each frame sets a bar to (target + previous) / 2 + 1 in whole numbers. The loud target is 100 *
// 255 / 256 = 99, hence 50 and then (99 + 50) / 2 + 1 = 75.
TEST(VisualEffect, BarsMoveHalfwayAndSettleAtTwoOrOneUnderSilence) {
    Effect effect;
    Canvas canvas(8, 100);
    RECT rect = canvas.rect();
    auto loud = Levels(0);
    std::memset(loud->frequency[0], 255, 128);  // bar 0 loud, bar 1 silent
    auto silence = Levels(0);
    ASSERT_EQ(effect->Render(loud.get(), canvas.dc(), &rect), S_OK);
    EXPECT_EQ(effect->LastHeights(), (std::vector<int>{50, 1}));  // (99 + 0) / 2 + 1
    effect->Render(loud.get(), canvas.dc(), &rect);
    EXPECT_EQ(effect->LastHeights(), (std::vector<int>{75, 1}));
    // With target 0 the step is h / 2 + 1: 75 gives 38, 38 gives 20, and so on down to 2, which
    // gives 2 again. The silent bar started from 0 and rests at 1, because 1 / 2 + 1 is 1.
    const int expected[] = {38, 20, 11, 6, 4, 3, 2, 2, 2};
    for (int h : expected) {
        effect->Render(silence.get(), canvas.dc(), &rect);
        EXPECT_EQ(effect->LastHeights(), (std::vector<int>{h, 1}));
    }
}

TEST(VisualEffect, OddWidthsNeverDivideByZero) {
    struct Case {
        int width;
        size_t bars;
    };
    // Under one bar's pitch there is no bar; from 1028 pixels on every bar
    // stands for one byte and there are 256.
    const Case cases[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {1027, 256}, {1028, 256}, {2000, 256}};
    // Two divisions are at stake: under 4 pixels the bar count is 0, and at 1028 pixels a count of
    // 1028 / 4 = 257 would leave 256 / 257 = 0 bytes for each bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Effect effect;
        Canvas canvas(std::max(c.width, 1), 30);
        RECT rect{0, 0, c.width, 30};
        auto levels = Levels(255);
        EXPECT_EQ(effect->Render(levels.get(), canvas.dc(), &rect), S_OK);
        EXPECT_EQ(effect->LastHeights().size(), c.bars);
        if (c.bars) {
            EXPECT_EQ(canvas.ColumnHeight(0), 15);  // (29 + 0) / 2 + 1
        }
        if (c.width == 2000) {
            // The 256 bars end at x = 1023, so 1024 is the first column past them and still lies
            // inside the canvas.
            EXPECT_EQ(canvas.ColumnHeight(4 * 256), 0) << "nothing right of bar 256";
        }
    }
}

TEST(VisualEffect, ABarTallerThanThePictureShowsTheWholePicture) {
    Effect effect;
    Canvas canvas(4, 700);
    RECT rect = canvas.rect();
    auto levels = Levels(255);
    // The target is 700 * 255 / 256 = 697, so the height runs 349, 524, 611, 655. LastHeights
    // reports it uncut; only the drawn column stops at 256.
    for (int i = 0; i < 4; ++i) effect->Render(levels.get(), canvas.dc(), &rect);
    ASSERT_GT(effect->LastHeights()[0], 256);
    EXPECT_EQ(canvas.ColumnHeight(0), 256);
}

TEST(VisualEffect, ColourTexts) {
    struct Case {
        const wchar_t* text;
        HRESULT result;
        const wchar_t* read_back;
    };
    // A text needs seven characters, the last six of them hex digits. The first may be something
    // other than #, as the x shows, and reading back gives # with capital digits.
    const Case cases[] = {
        {L"#00FF00", S_OK, L"#00FF00"},  {L"#123456", S_OK, L"#123456"}, {L"xabcdef", S_OK, L"#ABCDEF"},
        {L"00FF00", E_INVALIDARG, nullptr}, {L"", E_INVALIDARG, nullptr}, {L"#00FF0G", E_INVALIDARG, nullptr},
        {L"#00FF000", E_INVALIDARG, nullptr}, {nullptr, E_POINTER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(c.text, c.text + wcslen(c.text)) : "null");
        Effect effect;
        EXPECT_EQ(effect->put_foregroundColor(c.text), c.result);
        BSTR text = nullptr;
        ASSERT_EQ(effect->get_foregroundColor(&text), S_OK);
        EXPECT_STREQ(text, c.read_back ? c.read_back : L"#FF0000") << "red until a good text is put";
        SysFreeString(text);
    }
}

TEST(VisualEffect, Operations) {
    Effect effect;
    IWMPEffects2* e = effect.effects();
    EXPECT_EQ(CreateVisualEffect(nullptr), E_POINTER);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(e)) << "one face";
    DWORD caps = 7;
    EXPECT_EQ(e->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps, 0u);
    EXPECT_EQ(e->GetCapabilities(nullptr), E_POINTER);
    BSTR title = nullptr;
    EXPECT_EQ(e->GetTitle(&title), S_OK);
    EXPECT_STREQ(title, L"EffectName");
    SysFreeString(title);
    const wchar_t* presets[] = {L"IDS_BARSPRESETNAME", L"IDS_SCOPEPRESETNAME"};
    for (LONG i = 0; i < 2; ++i) {
        EXPECT_EQ(e->GetPresetTitle(i, &title), S_OK);
        EXPECT_STREQ(title, presets[i]);
        SysFreeString(title);
    }
    EXPECT_EQ(e->GetPresetTitle(2, &title), E_INVALIDARG);
    LONG n = 0;
    EXPECT_EQ(e->GetPresetCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(e->SetCurrentPreset(2), E_INVALIDARG);
    EXPECT_EQ(e->SetCurrentPreset(-1), E_INVALIDARG);
    EXPECT_EQ(e->SetCurrentPreset(1), S_OK);
    EXPECT_EQ(e->GetCurrentPreset(&n), S_OK);
    EXPECT_EQ(n, 1);
    // The scope draws nothing.
    Canvas canvas(40, 20);
    RECT rect = canvas.rect();
    // Full levels, so an empty canvas has to come from preset 1 being current and not from
    // silence.
    auto levels = Levels(255);
    EXPECT_EQ(e->Render(levels.get(), canvas.dc(), &rect), S_OK);
    EXPECT_EQ(canvas.ColumnHeight(0), 0);
    EXPECT_EQ(e->Render(nullptr, canvas.dc(), &rect), E_POINTER);
    EXPECT_EQ(e->DisplayPropertyPage(nullptr), E_NOTIMPL);
    EXPECT_EQ(e->GoFullscreen(TRUE), E_NOTIMPL);
    EXPECT_EQ(e->RenderFullScreen(levels.get()), E_NOTIMPL);
    EXPECT_EQ(e->MediaInfo(2, 44100, nullptr), S_OK);
    EXPECT_EQ(e->NotifyNewMedia(nullptr), S_OK);
    LRESULT result = 0;
    EXPECT_EQ(e->OnWindowMessage(WM_PAINT, 0, 0, &result), S_FALSE);
    EXPECT_EQ(e->RenderWindowed(levels.get(), TRUE), E_UNEXPECTED) << "no window yet";
    // The core is held while set.
    Effect other;
    // before already counts this AddRef. SetCore adds one and the next AddRef another, hence
    // before + 2. SetCore(nullptr) gives its own back, so the first Release returns to before, and
    // the last one undoes this line.
    ULONG before = other.effects()->AddRef();
    EXPECT_EQ(e->SetCore(other.effects()), S_OK);
    EXPECT_EQ(other.effects()->AddRef(), before + 2);
    EXPECT_EQ(e->SetCore(nullptr), S_OK);
    EXPECT_EQ(other.effects()->Release(), before);
    other.effects()->Release();
}

// A playing player whose levels are set by the test.
class LevelsPlayer : public orvo::UIPlayer {
public:
    LevelsPlayer() : UIPlayer(no_window_) {}
    HRESULT GetPosition(double* seconds) override {
        *seconds = 1;
        return S_OK;
    }
    HRESULT GetVisualData(double, TimedLevel* levels) override {
        std::memcpy(levels->frequency[0], bytes, sizeof bytes);
        return S_OK;
    }
    unsigned char bytes[256] = {};

private:
    HWND no_window_ = nullptr;
};

class Parent : public WindowImpl {
public:
    Parent() {
        const RECT place{0, 0, 200, 100};
        Create(L"test.visual-parent", nullptr, L"", WS_POPUP, 0, &place);
    }
    ~Parent() override { DestroyWindow(); }
};

// A view of 94 x 44 over a background of colour bands, drawing the built-in
// bars from player's levels.
class ShownView {
public:
    ShownView(Parent& parent, LevelsPlayer& player, bool shown) {
        const RECT place{10, 10, 104, 54};
        view.CreateView(parent.hwnd(), place, &player);
        Canvas background(94, 44);
        // Neighbouring bands differ in colour, so background restored from the wrong band shows up
        // as differing pixels. The tenth band is cut off at the canvas's edge.
        for (int x = 0; x < 94; x += 10) {
            HBRUSH band = CreateSolidBrush(RGB(x * 2, 40, 200 - x * 2));
            RECT r{x, 0, x + 10, 44};
            FillRect(background.dc(), &r, band);
            DeleteObject(band);
        }
        // A second bitmap, since background deletes its own when this constructor ends. It is
        // taken out of dc before the view gets it, because a bitmap can be selected into only one
        // DC at a time.
        HBITMAP picture = CreateCompatibleBitmap(nullptr, 94, 44);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        BitBlt(dc, 0, 0, 94, 44, background.dc(), 0, 0, SRCCOPY);
        SelectObject(dc, old);
        DeleteDC(dc);
        view.SetBackground(picture);
        view.SetEffect(effect.effects());
        if (shown) ShowWindow(view.hwnd(), SW_SHOW);
    }
    // Declared before view, so it is destroyed after the view that was given it.
    Effect effect;
    orvo::ui::VisualView view;
};

TEST(VisualView, ATickShowsOnlyWhatChangedAndItEqualsTheFrameDrawnWhole) {
    // What the window shows again after each tick.
    std::vector<QRect> flushed;
    WindowPaintHooks hooks;
    hooks.flush = [&flushed](HWND, const QRect& rect) { flushed.push_back(rect); };
    SetWindowPaintHooks(hooks);
    Parent parent;
    ShowWindow(parent.hwnd(), SW_SHOW);
    LevelsPlayer player;
    ShownView shown(parent, player, true);
    // The same frames drawn whole, each on a fresh picture, by a view of its own.
    ShownView whole(parent, player, false);

    struct Step {
        const char* what;
        int first_byte, last_byte, value;  // the levels set before the tick
        std::optional<QRect> shown;        // none: the window is not touched
    };
    // 94 pixels hold 23 bars of 11 bytes; bar i stands at x = 4 i, h pixels
    // high over the bottom row 43: 1 in silence, then 23, 34 for a loud one
    // (halfway toward 43 each tick), falling to 18 and 10.
    const Step steps[] = {
        {"the first frame shows all of the view", 0, 255, 0, QRect(0, 0, 94, 44)},
        {"silence settled: nothing changes", 0, 255, 0, std::nullopt},
        {"one loud bar: only its column", 22, 32, 255, QRect(8, 21, 3, 22)},
        {"it rises halfway again", 22, 32, 255, QRect(8, 10, 3, 11)},
        {"one rises, the other falls: the box around both", 0, 10, 255, QRect(0, 10, 11, 33)},
        {"silence again: both fall", 0, 255, 0, QRect(0, 21, 11, 13)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::memset(player.bytes, 0, sizeof player.bytes);
        std::memset(player.bytes + step.first_byte, step.value, static_cast<size_t>(step.last_byte - step.first_byte + 1));
        flushed.clear();
        shown.view.Redraw();
        if (step.shown) {
            ASSERT_EQ(flushed.size(), 1u);
            EXPECT_EQ(flushed[0], *step.shown);
        } else {
            EXPECT_TRUE(flushed.empty());
        }
        Canvas frame(94, 44);
        // One Draw for each Redraw: the two effects smooth separately, so an extra frame on either
        // side would part their heights.
        whole.view.Draw(frame.dc(), RECT{0, 0, 94, 44});
        const QImage* window = WindowBackBuffer(shown.view.hwnd());
        ASSERT_NE(window, nullptr);
        int different = 0;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 94; ++x)
            {
                const QRgb seen = window->pixel(x, y);
                // QRgb and COLORREF order their channels differently, so the colour is rebuilt
                // before comparing. Each comparison adds 0 or 1, which gives one count instead of
                // up to 4136 separate failures.
                different += RGB(qRed(seen), qGreen(seen), qBlue(seen)) != GetPixel(frame.dc(), x, y);
            }
        EXPECT_EQ(different, 0) << "pixels unlike the frame drawn whole";
    }
    SetWindowPaintHooks(WindowPaintHooks{});
}

}  // namespace
