// Shapes and layouts on a container that draws into memory and records what
// the shapes ask of their window; the frames' tests drive the same shapes
// through real windows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/window/geometry.h"
#include "platform/window/window.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/apply_layout.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/shapes/shape_tab.h"
#include "skin/shapes/shape_wnd.h"
#include "skin/skin_mgr.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

using namespace platform;
using namespace Skin;

namespace {

// Must equal the class and window ids 31 in ThemeXml: the container reports it as its kind, and
// the tests apply the layout with it.
constexpr int kKind = 31;

// 32 x 8: red thumb (0-9), green digit (10-13), blue face with a magenta
// column at its right (14-21).
std::string ThemeXml() {
    std::string digits;
    // The state is the character code. ':' follows '9' in ASCII, so one loop gives the ten digits
    // and the colon, all with the same green face.
    for (int c = '0'; c <= ':'; ++c) digits += "<area state=\"" + std::to_string(c) + "\" rc=\"10,0,14,8\"/>";
    // Repeats one source rectangle for the states from first to last inclusive, so states can't be
    // told apart by pixels; the tests read state() instead.
    auto faces = [](const char* rc, int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i) s += "<area state=\"" + std::to_string(i) + "\" rc=\"" + rc + "\"/>";
        return s;
    };
    // Part 22 needs states up to 7 because an advanced ShapeImageEx uses 5 to 7. Controls 26, 28
    // and 0 are there to be passed over by the layout.
    // ARefusedShapeIsDestroyedAndAReLayoutOnlyMoves replaces some of these lines by exact text, so
    // an edit here must be made there too.
    return "<theme image_file=\"s.bmp\" transcolor=\"#FF00FF\"><style name=\"default\">"
           "<class id=\"9\"><part id=\"0\">" + faces("14,0,22,8", 0, 3) + "</part></class>"
           "<class id=\"10\"><part id=\"0\">" + faces("0,0,10,6", 0, 3) + "</part></class>"
           "<class id=\"31\"><part id=\"20\">" + faces("0,0,10,8", 1, 3) + "</part>"
           "<part id=\"23\">" + faces("0,0,8,10", 1, 3) + "</part>"
           "<part id=\"21\">" + digits + "</part>"
           "<part id=\"22\">" + faces("14,0,22,8", 0, 7) + "</part></class>"
           "</style><layout><window id=\"31\">"
           "<control id=\"0\" place=\"0,0,200,100\"/>"
           "<control type=\"ShapeButton\" id=\"4\" name=\"关\" tip=\"关闭\" place=\"0,0,8,8\"/>"
           "<control type=\"ShapeImageEx\" id=\"22\" acckey=\"p\" place=\"10,0,18,8\"/>"
           "<control type=\"ShapeSlider\" id=\"20\" place=\"20,20,120,28\"/>"
           "<control type=\"ShapeSlider\" id=\"23\" place=\"150,0,158,80\"/>"
           "<control type=\"ShapeLed\" id=\"21\" place=\"0,40,40,48\"/>"
           "<control type=\"ShapeLabel\" id=\"24\" place=\"0,60,80,72\" style=\"0x40000000\"/>"
           "<control type=\"ShapeTab\" id=\"25\" place=\"0,80,200,100\"/>"
           "<control type=\"NoSuchClass\" id=\"26\" place=\"0,0,5,5\"/>"
           "<control type=\"ShapeButton\" id=\"27\" place=\"0,0,5,5\"/>"
           "<control type=\"\" id=\"28\" place=\"0,0,5,5\"/>"
           "</window></layout></theme>";
}

// Writes the bitmap and the theme into one directory, since the theme names its image without a
// path, and loads them. The manager's reference is dropped on return; the tests go on with the
// scheme alone.
ComPtr<ISkinScheme> LoadScheme(const std::string& xml) {
    const std::string dir = orvo_test::TempDir("skin-shapes");
    std::vector<uint32_t> px(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            px[static_cast<size_t>(y * 32 + x)] = x < 10 ? 0xFF0000 : x < 14 ? 0x00FF00 : x < 21 ? 0x0000FF : 0xFF00FF;
    orvo_test::WriteFileBytes(dir + "/s.bmp", orvo_test::MakeBmp(32, 8, 24, px));
    orvo_test::WriteFileBytes(dir + "/s.conf", xml);
    ComPtr<ISkinMgr> mgr;
    GetSkinMgr(mgr.put());
    // Not an ASSERT, which can only be used in a function returning void.
    EXPECT_EQ(mgr->LoadTheme((dir + "/s.conf").c_str()), S_OK);
    ComPtr<ISkinScheme> scheme;
    mgr->GetScheme(scheme.put());
    return scheme;
}

// A message-only parent for the child windows that ShapeWnd makes.
class Parent : public WindowImpl {
public:
    Parent() { Create(L"test.shape-parent", HWND_MESSAGE); }
    ~Parent() override { DestroyWindow(); }
};

// A container that paints into a 200 x 100 canvas and records the messages,
// captures and timers its shapes ask for.
class TestContainer : public Skin::detail::ContainerBase {
public:
    explicit TestContainer(ISkinScheme* scheme) : scheme_(scheme), canvas_(200, 100) {}
    // The shapes hear WM_DESTROY here, while this class's overrides and its records still exist.
    // Left to the member destructors, a shape that calls back, say to stop a timer, would reach a
    // container already partly gone.
    ~TestContainer() override {
        for (auto& shape : shapes_) {
            LRESULT r = 0;
            shape->ProcessWindowMessage(nullptr, WM_DESTROY, 0, 0, r);
        }
    }

    // Ignores the rectangle and repaints each visible shape at once, so a test can read pixels
    // right after a change. The count goes up once per request, however many shapes are drawn.
    BOOL RedrawRect(const RECT*, BOOL) override {
        ++redraws;
        // Backwards, so that the shape listed first is drawn last and ends on top.
        for (auto it = shapes_.rbegin(); it != shapes_.rend(); ++it) {
            Shape& s = **it;
            if (!s.IsVisible()) continue;
            POINT old;
            // A shape paints relative to its own corner; moving the origin there puts it in its
            // place on the canvas, and it is put back before the next shape.
            SetViewportOrgEx(canvas_.dc(), s.rect().left, s.rect().top, &old);
            LRESULT r = 0;
            s.ProcessWindowMessage(nullptr, WM_PAINT, reinterpret_cast<WPARAM>(canvas_.dc()), 0, r);
            SetViewportOrgEx(canvas_.dc(), old.x, old.y, nullptr);
        }
        return TRUE;
    }
    // This and the next two report success and record nothing: here only RedrawRect draws or is
    // counted.
    BOOL InvalidateRgn(HRGN, BOOL) override { return TRUE; }
    BOOL ValidateRect(const RECT*) override { return TRUE; }
    BOOL ValidateRgn(HRGN) override { return TRUE; }
    BOOL ScreenToClient(POINT*) override { return TRUE; }  // screen and client coincide here
    int MapWindowPoints(HWND, POINT*, UINT) override { return 0; }
    HWND SetCapture(Shape* shape) override {
        capture = shape;
        return nullptr;
    }
    // As the real window: the shape hears WM_CAPTURECHANGED while still the capture.
    BOOL ReleaseCapture(Shape* shape) override {
        if (capture == shape && shape) {
            LRESULT r = 0;
            shape->ProcessWindowMessage(nullptr, WM_CAPTURECHANGED, 0, 0, r);
        }
        capture = nullptr;
        return TRUE;
    }
    // No timer ever fires by itself; the tests send WM_TIMER by hand and use the map to see which
    // ids are running. Setting an id that is already there keeps the first entry.
    UINT_PTR SetTimer(UINT_PTR id, UINT, Shape* shape) override {
        timers.emplace(id, shape);
        return id;
    }
    BOOL KillTimer(UINT_PTR id) override { return timers.erase(id) ? TRUE : FALSE; }
    BOOL SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
        sent.emplace_back(msg, wparam, lparam);
        // The code is copied now because the NMHDR belongs to the sender and may be gone once this
        // call returns.
        if (msg == WM_NOTIFY) notified.push_back(reinterpret_cast<NMHDR*>(lparam)->code);
        return TRUE;
    }
    ISkinScheme* GetScheme() override { return scheme_; }
    int GetKind() override { return kind; }
    HWND GetHwnd() override { return parent_.hwnd(); }
    // Takes ownership only when it returns true; after false the shape is still the caller's to
    // destroy. As with a real window, -1 from WM_CREATE refuses the creation.
    bool AddShape(Shape* shape) override {
        // Set before WM_CREATE, so that the handler can already reach its container.
        shape->set_container(this);
        LRESULT r = 0;
        shape->ProcessWindowMessage(nullptr, WM_CREATE, 0, 0, r);
        if (refuse.count(shape->id()) || r == -1) return false;
        shapes_.emplace_back(shape);
        return true;
    }
    Shape* FindShape(int id) override {
        for (auto& s : shapes_)
            if (s->id() == id) return s.get();
        return nullptr;
    }

    // A mouse message to the shape at a point relative to it.
    void Mouse(Shape* shape, UINT msg, int x, int y) {
        LRESULT r = 0;
        shape->ProcessWindowMessage(nullptr, msg, 0, MAKELPARAM(x, y), r);
    }
    // In canvas coordinates, not relative to a shape as in Mouse.
    COLORREF Pixel(int x, int y) { return GetPixel(canvas_.dc(), x, y); }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (auto& s : shapes_) ids.push_back(s->id());
        return ids;
    }

    // Public so that a test can pose as another window, as the drag area check does with 30.
    int kind = kKind;
    int redraws = 0;
    Shape* capture = nullptr;
    std::map<UINT_PTR, Shape*> timers;
    // In the order sent. Don't follow the lparam of a WM_NOTIFY entry later; its code is in
    // notified.
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> sent;
    std::vector<UINT> notified;
    // Ids that AddShape turns down. Fill it before the layout is applied, as shapes already added
    // are not looked at again.
    std::set<int> refuse;

private:
    // Not owned: whoever makes the container keeps the scheme alive longer.
    ISkinScheme* scheme_;
    Parent parent_;
    skin_test::Canvas canvas_;
    // Declared last and so destroyed first, while the canvas and the parent window still exist.
    std::vector<std::unique_ptr<Shape>> shapes_;
};

// A container with the whole of ThemeXml's layout applied, its shapes created. The scheme is
// declared before the box because the box holds a bare pointer to it: it must be built first and
// released last.
struct Fixture {
    Fixture() : scheme(LoadScheme(ThemeXml())), box(scheme.get()) { ApplyLayout(&box, kKind, scheme.get(), true); }
    ComPtr<ISkinScheme> scheme;
    TestContainer box;
};

// Leaves out the other messages, so redraws, scrolls or notifications can't disturb a count of
// clicks.
std::vector<std::tuple<UINT, WPARAM, LPARAM>> Commands(const TestContainer& box) {
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> out;
    for (auto& m : box.sent)
        if (std::get<0>(m) == WM_COMMAND) out.push_back(m);
    return out;
}

}  // namespace

TEST(ApplyLayout, CreatesShapesOfTheirKindsInListOrder) {
    Fixture f;
    // id 0 and the empty type are skipped; the unknown class makes no window and no shape.
    EXPECT_EQ(f.box.Ids(), (std::vector<int>{4, 22, 20, 23, 21, 24, 25, 27}));
    EXPECT_NE(FindShapeAs<ShapeButton>(&f.box, 4), nullptr);
    EXPECT_NE(FindShapeAs<ShapeImageEx>(&f.box, 22), nullptr);
    // Asking for the base class finds the derived shape too.
    EXPECT_NE(FindShapeAs<ShapeImage>(&f.box, 22), nullptr);
    EXPECT_EQ(FindShapeAs<ShapeSlider>(&f.box, 4), nullptr);  // another kind
    EXPECT_EQ(FindShapeAs<ShapeSlider>(&f.box, 99), nullptr);  // missing
    ShapeButton* button = FindShapeAs<ShapeButton>(&f.box, 4);
    EXPECT_EQ(button->text(), L"关");
    EXPECT_EQ(button->tip(), L"关闭");
    // What a control gets when the layout gives no style attribute.
    EXPECT_EQ(button->style(), WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    EXPECT_EQ(FindShapeAs<ShapeImage>(&f.box, 22)->acckey(), 'p');
    // A style without WS_VISIBLE makes a hidden shape.
    EXPECT_FALSE(f.box.FindShape(24)->IsVisible());
    EXPECT_TRUE(f.box.FindShape(21)->IsVisible());
    // The button's region is its face without the key column.
    RECT box;
    GetRgnBox(button->region(), &box);
    // The face is columns 14 to 21 of the bitmap and column 21 is magenta, which leaves 7 of the
    // 8.
    EXPECT_EQ(box, (RECT{0, 0, 7, 8}));
}

TEST(ApplyLayout, ARefusedShapeIsDestroyedAndAReLayoutOnlyMoves) {
    // Built by hand instead of with Fixture, whose constructor applies the layout before refuse
    // could be filled.
    ComPtr<ISkinScheme> scheme = LoadScheme(ThemeXml());
    TestContainer box(scheme.get());
    box.refuse = {22};  // the sanitizer build sees it freed
    ApplyLayout(&box, kKind, scheme.get(), true);
    EXPECT_EQ(box.FindShape(22), nullptr);
    // A real child window with control id 30, and a shape the new layout lacks.
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"test.child";
    RegisterClass(&wc);
    // For a child window the menu argument carries the control id, here the 30 that the second
    // layout places.
    HWND child = CreateWindowEx(0, L"test.child", L"", WS_CHILD, 1, 1, 2, 2, box.GetHwnd(),
                                reinterpret_cast<void*>(uintptr_t{30}), nullptr, nullptr);
    ASSERT_TRUE(child);

    std::string xml = ThemeXml();
    // The text must occur in ThemeXml exactly: otherwise find returns npos and replace throws.
    auto replace = [&xml](const std::string& from, const std::string& to) { xml.replace(xml.find(from), from.size(), to); };
    replace("id=\"4\" name=\"关\" tip=\"关闭\" place=\"0,0,8,8\"", "id=\"4\" place=\"50,50,58,58\"");
    replace("<control type=\"ShapeLed\" id=\"21\" place=\"0,40,40,48\"/>", "<control id=\"30\" place=\"5,6,15,26\"/>");
    replace("<control type=\"ShapeButton\" id=\"27\" place=\"0,0,5,5\"/>", "<control type=\"ShapeButton\" id=\"40\" place=\"0,0,5,5\"/>");
    ComPtr<ISkinScheme> next = LoadScheme(xml);
    // With false the layout only moves what it finds by id, both shapes and child windows. It
    // neither creates nor removes.
    ApplyLayout(&box, kKind, next.get(), false);
    EXPECT_EQ(box.FindShape(4)->rect(), (RECT{50, 50, 58, 58}));
    EXPECT_EQ(box.FindShape(21)->rect(), (RECT{0, 40, 40, 48}));  // kept where it was
    EXPECT_EQ(box.FindShape(40), nullptr);                         // nothing new
    RECT rc;
    GetWindowRect(child, &rc);
    RECT parent;
    GetWindowRect(box.GetHwnd(), &parent);
    // Both rectangles are in screen coordinates, so the difference gives the place within the
    // parent. The layout's 5,6,15,26 means left 5 and a height of 26 - 6 = 20.
    EXPECT_EQ(rc.left - parent.left, 5);
    EXPECT_EQ(rc.bottom - rc.top, 20);
    DestroyWindow(child);
    UnregisterClass(L"test.child");
}

TEST(Shape, EnableShowAndInvalidate) {
    Fixture f;
    Shape* led = f.box.FindShape(21);
    int before = f.box.redraws;
    EXPECT_TRUE(led->Enable(true));  // unchanged: no redraw
    EXPECT_EQ(f.box.redraws, before);
    EXPECT_TRUE(led->Enable(false));  // the previous state, and a redraw
    EXPECT_EQ(f.box.redraws, before + 1);
    EXPECT_FALSE(led->Enable(true));
    Shape* hidden = f.box.FindShape(24);
    before = f.box.redraws;
    // A hidden shape answers FALSE and doesn't trouble its container.
    EXPECT_EQ(hidden->Invalidate(), FALSE);
    EXPECT_EQ(hidden->InvalidateRect(nullptr), FALSE);
    EXPECT_EQ(f.box.redraws, before);
    RECT hit;
    led->GetHitRect(&hit);
    // The hit area is the shape's {0, 40, 40, 48} widened by 5 on each side.
    EXPECT_EQ(hit, (RECT{-5, 35, 45, 53}));
    POINT p{3, 44};
    led->ScreenToShape(&p);
    // The shape's corner (0, 40) is taken off, so y 44 becomes 4.
    EXPECT_EQ(p, (POINT{3, 4}));
}

TEST(ShapeButton, ClicksOnlyWhenPressAndReleaseAreOnIt) {
    struct Case {
        const char* name;
        std::vector<UINT> messages;  // to the button, in order
        size_t commands;
        int final_state;
    };
    // State 1 is at rest, 2 hovered and 3 pressed. A release goes to 1 even with the pointer still
    // on the button; it takes another move to get 2. Leaving while pressed forgets the press, so
    // coming back and releasing is no click.
    const Case cases[] = {
        {"press and release", {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}, 1, 1},
        {"release without a press", {WM_MOUSEMOVE, WM_LBUTTONUP}, 0, 1},
        {"pressed, left, came back", {WM_LBUTTONDOWN, WM_MOUSELEAVE, WM_MOUSEMOVE, WM_LBUTTONUP}, 0, 1},
        {"hover", {WM_MOUSEMOVE}, 0, 2},
        {"pressed", {WM_MOUSEMOVE, WM_LBUTTONDOWN}, 0, 3},
        {"two clicks", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, 2, 1},
    };
    for (const Case& c : cases) {
        // A new container for each case, so no state or message carries over.
        Fixture f;
        auto* button = FindShapeAs<ShapeButton>(&f.box, 4);
        for (UINT m : c.messages) f.box.Mouse(button, m, 2, 2);
        const auto commands = Commands(f.box);
        ASSERT_EQ(commands.size(), c.commands) << c.name;
        for (auto& [msg, wparam, lparam] : commands) {
            // The wparam is the bare id with a zero high word, and the lparam is the shape's
            // address where a real control would put its window handle.
            EXPECT_EQ(wparam, 4u) << c.name;
            EXPECT_EQ(lparam, reinterpret_cast<LPARAM>(button)) << c.name;
        }
        EXPECT_EQ(button->state(), c.final_state) << c.name;
    }
    // A disabled button keeps its face and does not click.
    Fixture f;
    auto* button = FindShapeAs<ShapeButton>(&f.box, 4);
    button->Enable(false);
    f.box.Mouse(button, WM_LBUTTONDOWN, 2, 2);
    f.box.Mouse(button, WM_LBUTTONUP, 2, 2);
    EXPECT_TRUE(Commands(f.box).empty());
    EXPECT_EQ(button->state(), 1);
}

TEST(ShapeImageEx, AdvanceSwitchesFaceSets) {
    Fixture f;
    auto* image = FindShapeAs<ShapeImageEx>(&f.box, 22);
    f.box.Mouse(image, WM_MOUSEMOVE, 1, 1);
    EXPECT_EQ(image->state(), 2);
    // The second set of faces is 4 above the first: hovered 2 becomes 6, a press gives 7 and a
    // release 5, and going back turns 5 into 1. The click is still reported once.
    image->Advance(true);
    EXPECT_EQ(image->state(), 6);
    f.box.Mouse(image, WM_LBUTTONDOWN, 1, 1);
    EXPECT_EQ(image->state(), 7);
    f.box.Mouse(image, WM_LBUTTONUP, 1, 1);
    EXPECT_EQ(image->state(), 5);
    EXPECT_EQ(Commands(f.box).size(), 1u);
    image->Advance(false);
    EXPECT_EQ(image->state(), 1);
    f.box.Mouse(image, WM_MOUSEMOVE, 1, 1);
    EXPECT_EQ(image->state(), 2);
    EXPECT_FALSE(image->IsDragArea());  // only image 60 of the main window
    const RECT place{0, 0, 4, 4};
    // CreateShape does not add the shape to the container's list, so the test owns it and attaches
    // the container itself; IsDragArea depends on the container's kind.
    std::unique_ptr<Shape> drag(f.box.CreateShape(L"ShapeImage", nullptr, &place, L"", 0, 0, 60, 0, nullptr));
    drag->set_container(&f.box);
    EXPECT_FALSE(drag->IsDragArea());
    f.box.kind = 30;
    EXPECT_TRUE(drag->IsDragArea());
}

TEST(ShapeSlider, PositionsAndThumbOffsets) {
    Fixture f;
    auto* s = FindShapeAs<ShapeSlider>(&f.box, 20);  // 100 x 8, horizontal, thumb 10
    ASSERT_TRUE(s->horizontal());
    EXPECT_EQ(s->half_thumb(), 5);
    s->SetRange(0, 90);
    struct Case { int c, pos; };
    // The pointer holds the thumb by its middle: 5 is taken off and the result is kept within the
    // 90 pixels of travel. So 50 gives 45, while 4 and 200 stop at the two ends.
    for (Case c : {Case{-1, 0}, Case{4, 0}, Case{5, 0}, Case{50, 45}, Case{95, 90}, Case{96, 90}, Case{200, 90}})
        EXPECT_EQ(s->PosAt(c.c), c.pos) << c.c;
    struct Offset { int pos, offset; };
    // Offsets end at 89, not 90: halfway, 45 * 89 / 90 is 44.5, cut to 44.
    for (Offset o : {Offset{0, 0}, Offset{45, 44}, Offset{90, 89}}) {
        s->SetPos(o.pos);
        EXPECT_EQ(s->ThumbOffset(), o.offset) << o.pos;
    }
    s->SetRange(7, 7);
    // An empty range has nothing to divide by, so the thumb rests at the start.
    EXPECT_EQ(s->ThumbOffset(), 0);
    auto* v = FindShapeAs<ShapeSlider>(&f.box, 23);  // 8 x 80: vertical, thumb 8 high
    EXPECT_FALSE(v->horizontal());
    // The theme asks for a thumb 10 high, but the bitmap has only 8 rows, and half of those is 4.
    EXPECT_EQ(v->half_thumb(), 4);
    // A thumb as long as the slider reads min, without dividing by zero.
    v->SetRange(3, 9);
    const RECT tiny{150, 0, 158, 8};
    v->Move(nullptr, &tiny, 0);
    // With no travel left there are just two answers: up to the thumb's middle at 4 the minimum,
    // beyond it the maximum.
    for (Case c : {Case{0, 3}, Case{4, 3}, Case{5, 9}}) EXPECT_EQ(v->PosAt(c.c), c.pos) << c.c;
}

TEST(ShapeSlider, DragReportsTrackingThenOneEnd) {
    Fixture f;
    auto* s = FindShapeAs<ShapeSlider>(&f.box, 20);
    s->SetRange(0, 90);
    s->SetPos(0);
    f.box.Mouse(s, WM_MOUSEMOVE, 3, 4);  // over the thumb
    EXPECT_EQ(s->state(), 2);
    // The thumb covers x 0 to 9 at position 0, so this press takes hold of it and starts a drag; a
    // press elsewhere goes the other way, tested in TrackClickJumpsAndReportsOnceOnRelease.
    f.box.Mouse(s, WM_LBUTTONDOWN, 3, 4);
    EXPECT_EQ(f.box.capture, s);
    EXPECT_TRUE(s->dragging());
    f.box.Mouse(s, WM_MOUSEMOVE, 50, 4);
    // A position tick during the drag is stored but does not redraw.
    const int redraws = f.box.redraws;
    s->SetPos(10);
    EXPECT_EQ(f.box.redraws, redraws);
    f.box.Mouse(s, WM_MOUSEMOVE, 50, 4);  // the drag decides again
    f.box.Mouse(s, WM_MOUSEMOVE, 300, 4);  // far outside: the end
    // Ending the drag gives up the capture, and this container answers that with
    // WM_CAPTURECHANGED, which can end a drag too. Still only one SB_ENDSCROLL may come out.
    f.box.Mouse(s, WM_LBUTTONUP, 300, 4);
    // The position is in the high word and the scroll code in the low one; the lparam is the
    // control id. The SetPos(10) in between sends nothing, and the next move reports 45 again. The
    // pointer at 300 is held to 90.
    const std::vector<std::tuple<UINT, WPARAM, LPARAM>> expected = {
        {WM_HSCROLL, 45u << 16 | SB_THUMBTRACK, 20},
        {WM_HSCROLL, 45u << 16 | SB_THUMBTRACK, 20},
        {WM_HSCROLL, 90u << 16 | SB_THUMBTRACK, 20},
        {WM_HSCROLL, 90u << 16 | SB_ENDSCROLL, 20},
    };
    EXPECT_EQ(f.box.sent, expected);
    EXPECT_EQ(f.box.capture, nullptr);
    EXPECT_FALSE(s->dragging());
    EXPECT_EQ(s->state(), 2);
}

TEST(ShapeSlider, TrackClickJumpsAndReportsOnceOnRelease) {
    Fixture f;
    auto* s = FindShapeAs<ShapeSlider>(&f.box, 20);
    s->SetRange(-12, 12);  // negative positions travel as signed words
    s->SetPos(12);
    // The thumb is at the far right, so this hits the bare track: the position jumps, but no
    // capture is taken and nothing is sent yet.
    f.box.Mouse(s, WM_LBUTTONDOWN, 10, 4);
    // 5 of 90 pixels in a range of 24 is 120 / 90, cut to 1, which gives -11.
    EXPECT_EQ(s->GetPos(), -12 + 24 * 5 / 90);
    EXPECT_TRUE(f.box.sent.empty());
    EXPECT_EQ(f.box.capture, nullptr);
    // The report takes the place of the release, not of the press: 5 less half a thumb is 0, the
    // minimum.
    f.box.Mouse(s, WM_LBUTTONUP, 5, 4);
    ASSERT_EQ(f.box.sent.size(), 1u);
    const WPARAM wparam = std::get<1>(f.box.sent[0]);
    EXPECT_EQ(LOWORD(wparam), SB_ENDSCROLL);
    // In the unsigned high word -12 is 65524; the cast to 16 signed bits brings it back.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(wparam)), -12);
    // A release without a press reports nothing.
    f.box.Mouse(s, WM_LBUTTONUP, 50, 4);
    EXPECT_EQ(f.box.sent.size(), 1u);
}

TEST(ShapeSlider, LosingTheCaptureEndsTheDragWhereThePointerIs) {
    Fixture f;
    auto* s = FindShapeAs<ShapeSlider>(&f.box, 20);
    s->SetRange(0, 90);
    s->SetPos(0);
    f.box.Mouse(s, WM_LBUTTONDOWN, 3, 4);
    LRESULT r = 0;
    // Sent straight to the shape, as when another window takes the capture. There was no move
    // after the press, so the end is the only message.
    s->ProcessWindowMessage(nullptr, WM_CAPTURECHANGED, 0, 0, r);
    ASSERT_EQ(f.box.sent.size(), 1u);
    EXPECT_EQ(LOWORD(std::get<1>(f.box.sent[0])), SB_ENDSCROLL);
    EXPECT_FALSE(s->dragging());
}

TEST(ShapeLed, ShowsTheFirstSixCharacters) {
    Fixture f;
    auto* led = FindShapeAs<ShapeLed>(&f.box, 21);  // at (0, 40), pitch 4
    EXPECT_EQ(led->text(), "00:00");
    led->SetText(L"12:34:56");
    // The whole text is kept; only the drawing stops after six characters.
    EXPECT_EQ(led->text(), "12:34:56");
    // The sixth character, at index 5, is a colon and covers x 20 to 23. It is drawn only because
    // the theme has a face for ':'.
    EXPECT_EQ(f.box.Pixel(5 * 4 + 1, 41), RGB(0, 255, 0));
    // A seventh character would start at x 24; the canvas is still white there.
    EXPECT_EQ(f.box.Pixel(6 * 4 + 1, 41), RGB(255, 255, 255));
    led->SetText(nullptr);
    EXPECT_EQ(led->text(), "");
}

TEST(ShapeLabel, RotatesOverTheTextsGivenPassingOverEmptyOnes) {
    Fixture f;
    // This label is hidden by its style in the layout; the rotation runs all the same.
    auto* label = FindShapeAs<ShapeLabel>(&f.box, 24);
    const wchar_t* texts[] = {L"a", L"b", L"c", L"d"};
    label->SetTexts(texts, 4, 500);  // at most three are kept
    EXPECT_EQ(label->count(), 3);
    label->SetTexts(texts, 2, 500);
    ASSERT_TRUE(label->rotating());
    // The label gets its timer from the container, so it must be on record there.
    ASSERT_EQ(f.box.timers.count(ShapeLabel::kRotationTimer), 1u);
    std::vector<std::wstring> shown;
    for (int i = 0; i < 4; ++i) {
        // Read before the tick, so the list starts with the text shown as soon as SetTexts
        // returns.
        shown.push_back(label->current_text());
        LRESULT r = 0;
        label->ProcessWindowMessage(nullptr, WM_TIMER, ShapeLabel::kRotationTimer, 0, r);
    }
    // The third slot no longer holds "c" from the first call.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"a", L"b", L"a", L"b"}));
    const wchar_t* gaps[] = {L"", L"b", L"c"};
    label->SetTexts(gaps, 3, 500);
    shown.clear();
    for (int i = 0; i < 4; ++i) {
        // Here the tick comes first, because the text at the start is the empty one. From there it
        // goes to b and c, then past the gap to b again.
        LRESULT r = 0;
        label->ProcessWindowMessage(nullptr, WM_TIMER, ShapeLabel::kRotationTimer, 0, r);
        shown.push_back(label->current_text());
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"b", L"c", L"b", L"c"}));
    label->SetTexts(texts, 1, 500);  // one text does not stop the rotation, and stays
    EXPECT_TRUE(label->rotating());
    LRESULT r = 0;
    label->ProcessWindowMessage(nullptr, WM_TIMER, ShapeLabel::kRotationTimer, 0, r);
    EXPECT_EQ(label->current_text(), L"a");
    label->SetText(L"x");
    EXPECT_FALSE(label->rotating());
    // A fixed text has to stop the timer as well, or the next tick would replace it.
    EXPECT_EQ(f.box.timers.count(ShapeLabel::kRotationTimer), 0u);
    EXPECT_EQ(label->current_text(), L"x");
}

TEST(ShapeTab, HotSelectionAndNotification) {
    Fixture f;
    auto* tab = FindShapeAs<ShapeTab>(&f.box, 25);  // 200 wide
    EXPECT_EQ(tab->TabWidth(), 0);  // no items: nothing shared out
    EXPECT_EQ(tab->IndexAt(50), -1);
    // An index of -1 appends, and the return value is where the item went.
    EXPECT_EQ(tab->InsertItem(-1, L"一", 0), 0);
    EXPECT_EQ(tab->InsertItem(-1, L"二", 1), 1);
    // Inserting at the front shifts the other two to 1 and 2, which the last check of this test
    // relies on.
    EXPECT_EQ(tab->InsertItem(0, L"零", -1), 0);
    EXPECT_EQ(tab->TabWidth(), 100);  // 200 / 3 raised to the minimum
    // With tabs 100 wide, x 150 is in the second, index 1.
    f.box.Mouse(tab, WM_MOUSEMOVE, 150, 5);
    EXPECT_EQ(tab->hot(), 1);
    f.box.Mouse(tab, WM_LBUTTONDOWN, 150, 5);
    EXPECT_EQ(tab->GetCurSel(), 1);
    f.box.Mouse(tab, WM_LBUTTONDOWN, 150, 5);  // the same tab again: no news
    EXPECT_EQ(f.box.notified, (std::vector<UINT>{TCN_SELCHANGE}));
    // Three tabs end at x 300 though the shape is only 200 wide; a press beyond them changes
    // nothing and sends nothing.
    f.box.Mouse(tab, WM_LBUTTONDOWN, 350, 5);  // right of the last tab
    EXPECT_EQ(tab->GetCurSel(), 1);
    LRESULT r = 0;
    tab->ProcessWindowMessage(nullptr, WM_MOUSELEAVE, 0, 0, r);
    EXPECT_EQ(tab->hot(), -1);
    EXPECT_TRUE(tab->RemoveItem(2));
    // The last item has just gone, so 2 is now out of range and is refused.
    EXPECT_FALSE(tab->RemoveItem(2));
    EXPECT_EQ(tab->ItemText(1), L"一");
}

TEST(ShapeWnd, ActsOnItsChildWindow) {
    ComPtr<ISkinScheme> scheme = LoadScheme(ThemeXml());
    TestContainer box(scheme.get());
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"test.edit";
    RegisterClass(&wc);
    // A child counts as visible only when its parents are too, so the checks below need this one
    // shown.
    ShowWindow(box.GetHwnd(), SW_SHOW);
    const RECT place{1, 2, 31, 12};
    // The name is no skin shape but a registered window class, so the result wraps a real child
    // window with control id 52.
    Shape* shape = box.CreateShape(L"test.edit", box.GetHwnd(), &place, L"", 0, 0, 52, 0, nullptr);
    ASSERT_NE(shape, nullptr);
    // The shape never joins the container's list, so the test has to free it.
    std::unique_ptr<Shape> owned(shape);
    auto* wnd = dynamic_cast<ShapeWnd*>(shape);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(GetDlgItem(box.GetHwnd(), 52), wnd->hwnd());
    EXPECT_FALSE(wnd->IsVisible());  // neither painted nor hit by the container
    EXPECT_TRUE(IsWindowVisible(wnd->hwnd()));
    wnd->Show(false);
    EXPECT_FALSE(IsWindowVisible(wnd->hwnd()));
    // Returns the previous state, as for other shapes: true means it was enabled until now.
    EXPECT_TRUE(wnd->Enable(false));
    EXPECT_FALSE(wnd->IsEnabled());
    const RECT to{5, 5, 25, 15};
    wnd->Move(nullptr, &to, SWP_NOZORDER);
    wnd->set_container(&box);
    RECT got;
    ASSERT_TRUE(wnd->GetRect(&got));
    EXPECT_EQ(got, to);
    // A class can't be unregistered while a window of it lives, so the shape is let go first; the
    // parent window lasts until box goes out of scope.
    owned.reset();
    UnregisterClass(L"test.edit");
}

