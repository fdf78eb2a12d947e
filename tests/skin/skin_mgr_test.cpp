/*
 * Checks the skin manager and its schemes by writing small theme files over one bitmap to a
 * temporary folder, loading them and querying the result. Themes builds the files, Manager fetches
 * the manager, and Listener windows on its advise list record what a load sends them. A successful
 * load notifies before it returns, so tests check straight after the call without a message loop.
 * Listeners are unadvised at the end, so the manager keeps no handle to a window about to go.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window_impl.h"
#include "skin/skin_mgr.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

using namespace platform;
using namespace Skin;

namespace {

// A message-only window that records the theme broadcasts it receives.
class Listener : public WindowImpl {
public:
    Listener() { Create(L"test.skin-listener", HWND_MESSAGE); }
    // The window goes while the object is still a whole Listener, so a message sent during
    // destruction does not find the members already gone.
    ~Listener() override { DestroyWindow(); }
    std::vector<ISkinScheme*> received;
    std::function<void()> on_theme;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_THEME_CHANGED) {
            EXPECT_EQ(*reinterpret_cast<const std::string*>(wparam), "");
            received.push_back(reinterpret_cast<ISkinScheme*>(lparam));
            // This runs inside the broadcast, after the entry is recorded, so a test can change
            // the advise list or destroy another listener halfway through.
            if (on_theme) on_theme();
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Themes over one 8 x 4 bitmap: left half red, right half magenta (the key).
class Themes {
public:
    // Pixels are given as 0xRRGGBB, the reverse byte order of a COLORREF. Pixel (5, 2) is entry 2
    // * 8 + 5 = 21 and is magenta, since x is at least 4.
    Themes() : dir_(orvo_test::TempDir("skin-mgr")) {
        std::vector<uint32_t> px(8 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) px[static_cast<size_t>(y * 8 + x)] = x < 4 ? 0xFF0000 : 0xFF00FF;
        orvo_test::WriteFileBytes(dir_ + "/t.bmp", orvo_test::MakeBmp(8, 4, 24, px));
    }
    std::string Write(const std::string& name, const std::string& styles, const std::string& layout = "") const {
        const std::string xml = "<theme image_file=\"t.bmp\" transcolor=\"#FF00FF\">" + styles + "<layout>" + layout +
                                "</layout></theme>";
        orvo_test::WriteFileBytes(dir_ + "/" + name, xml);
        return dir_ + "/" + name;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Both styles describe the same part and state with different rectangles, so the rectangle
// returned tells which style a scheme reads. The colour text is taken as a COLORREF, whose low
// byte is red: #102030 equals RGB(0x30, 0x20, 0x10).
const char* kStyles = R"(
<style name="default"><class id="30"><part id="1">
  <area state="0" rc="0,0,8,4"/>
  <color state="0" prop="3803" value="#102030"/>
</part></class></style>
<style name="other"><class id="30"><part id="1"><area state="0" rc="0,0,2,2"/></part></class></style>)";

const char* kLayout = R"(<window id="31">
  <control id="0" place="10,20,110,70"/>
  <control type="ShapeButton" id="7" name="播放" tip="tip" acckey="p" place="1,2,30,22"/>
  <control type="ShapeLabel" id="8" place="0,0,5,5"/>
</window>)";

// A caller must hold the result for as long as it needs the same manager. The check is an EXPECT
// because a fatal ASSERT cannot be used in a function that returns a value.
ComPtr<ISkinMgr> Manager() {
    ComPtr<ISkinMgr> mgr;
    EXPECT_EQ(GetSkinMgr(mgr.put()), S_OK);
    return mgr;
}

}  // namespace

TEST(SkinMgr, OneManagerWhileReferencedAndANewOneAfterwards) {
    ComPtr<ISkinMgr> a = Manager(), b = Manager();
    EXPECT_EQ(a, b);
    // Either reference alone would keep the manager alive, so both must go. The next manager may
    // get the same address, so the test looks for an empty scheme instead of comparing pointers.
    a = nullptr;
    b = nullptr;
    ComPtr<ISkinMgr> c = Manager();
    ASSERT_TRUE(c);
    ComPtr<ISkinScheme> none;
    EXPECT_EQ(c->GetScheme(none.put()), S_OK);
    EXPECT_FALSE(none);  // a new manager has loaded nothing
    EXPECT_EQ(c->GetScheme(nullptr), E_POINTER);
}

TEST(SkinMgr, BroadcastsInAdviseOrderWithDuplicatesAndOneUnadviseRemovesAll) {
    Themes themes;
    const std::string path = themes.Write("a.conf", kStyles, kLayout);
    ComPtr<ISkinMgr> mgr = Manager();
    Listener one, two;
    std::vector<int> order;
    one.on_theme = [&] { order.push_back(1); };
    two.on_theme = [&] { order.push_back(2); };
    mgr->Advise(one.hwnd());
    mgr->Advise(two.hwnd());
    // Advising a window again adds a second entry at the end of the list, so one load calls the
    // listeners as 1, 2, 1.
    mgr->Advise(one.hwnd());
    ASSERT_EQ(mgr->LoadTheme(path.c_str()), S_OK);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    ComPtr<ISkinScheme> current;
    mgr->GetScheme(current.put());
    ASSERT_TRUE(current);
    EXPECT_EQ(one.received, (std::vector<ISkinScheme*>{current.get(), current.get()}));

    mgr->Unadvise(one.hwnd());
    order.clear();
    ASSERT_EQ(mgr->LoadTheme(path.c_str()), S_OK);
    EXPECT_EQ(order, (std::vector<int>{2}));
    mgr->Unadvise(two.hwnd());
}

TEST(SkinMgr, AReceiverUnadvisingOrDestroyingAnotherDuringTheBroadcastIsSafe) {
    Themes themes;
    const std::string path = themes.Write("a.conf", kStyles);
    ComPtr<ISkinMgr> mgr = Manager();
    Listener one;
    auto two = std::make_unique<Listener>();
    auto three = std::make_unique<Listener>();
    const HWND three_hwnd = three->hwnd();
    one.on_theme = [&] {
        // The turn of two has not come yet, so this removal must take effect within the running
        // broadcast; sending from a plain copy of the list would still reach it.
        mgr->Unadvise(two->hwnd());
        three.reset();  // destroyed while still advised
    };
    // The order matters: the handler of one must run before the other two are reached, or there
    // would be nothing left to skip.
    mgr->Advise(one.hwnd());
    mgr->Advise(two->hwnd());
    mgr->Advise(three_hwnd);
    ASSERT_EQ(mgr->LoadTheme(path.c_str()), S_OK);
    EXPECT_EQ(one.received.size(), 1u);
    EXPECT_TRUE(two->received.empty());
    mgr->Unadvise(one.hwnd());
    mgr->Unadvise(three_hwnd);
}

TEST(SkinMgr, ThemeWithoutDefaultStyleLoadsAndBroadcastsANullScheme) {
    Themes themes;
    const std::string path = themes.Write("b.conf", R"(<style name="x"><class id="1"><part id="1">
      <area state="0" rc="0,0,1,1"/></part></class></style>)");
    ComPtr<ISkinMgr> mgr = Manager();
    Listener one;
    mgr->Advise(one.hwnd());
    // The load succeeds although no scheme comes of it, and listeners are still told, so a
    // receiver must cope with a null pointer.
    ASSERT_EQ(mgr->LoadTheme(path.c_str()), S_OK);
    EXPECT_EQ(one.received, (std::vector<ISkinScheme*>{nullptr}));
    ComPtr<ISkinScheme> current;
    EXPECT_EQ(mgr->GetScheme(current.put()), S_OK);
    EXPECT_FALSE(current);
    mgr->Unadvise(one.hwnd());
}

TEST(SkinMgr, SchemesByStyleName) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    ASSERT_EQ(mgr->LoadTheme(themes.Write("a.conf", kStyles).c_str()), S_OK);
    ComPtr<ISkinScheme> before;
    mgr->GetScheme(before.put());
    RECT rc;
    ASSERT_TRUE(before->GetPartRect(30, 1, 0, &rc));
    EXPECT_EQ(rc, (RECT{0, 0, 8, 4}));

    ComPtr<ISkinScheme> made;
    // CreateScheme gives E_FAIL for an unknown name, a null name and a null out pointer. SetScheme
    // instead returns S_OK for an unknown name and leaves the current scheme in place, so its
    // result does not tell whether anything changed.
    EXPECT_EQ(mgr->CreateScheme("missing", made.put()), E_FAIL);
    EXPECT_EQ(mgr->CreateScheme(nullptr, made.put()), E_FAIL);
    EXPECT_EQ(mgr->CreateScheme("other", nullptr), E_FAIL);
    EXPECT_EQ(mgr->SetScheme("missing"), S_OK);
    ComPtr<ISkinScheme> still;
    mgr->GetScheme(still.put());
    EXPECT_EQ(still, before);

    EXPECT_EQ(mgr->SetScheme("other"), S_OK);
    ComPtr<ISkinScheme> now;
    mgr->GetScheme(now.put());
    ASSERT_TRUE(now->GetPartRect(30, 1, 0, &rc));
    EXPECT_EQ(rc, (RECT{0, 0, 2, 2}));
    EXPECT_FALSE(now->GetPartRect(30, 1, 1, nullptr));
    EXPECT_TRUE(now->GetPartRect(30, 1, 0, nullptr));
}

TEST(SkinMgr, AFailedLoadKeepsEarlierSchemesWholeAndLeavesNoTables) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    ASSERT_EQ(mgr->LoadTheme(themes.Write("a.conf", kStyles, kLayout).c_str()), S_OK);
    ComPtr<ISkinScheme> old;
    GetCurrentScheme(old.put());
    ASSERT_TRUE(old);
    ControlInfo info;
    // The strings in info are fetched before the failing loads and read after them, so they must
    // stay readable while old is held.
    ASSERT_EQ(old->GetControlAt(31, 1, &info), S_OK);

    Listener one;
    mgr->Advise(one.hwnd());
    EXPECT_EQ(mgr->LoadTheme(themes.Write("bad.conf", std::string(kStyles) + "<style").c_str()), E_FAIL);
    EXPECT_EQ(mgr->LoadTheme((themes.dir() + "/missing.conf").c_str()), E_FAIL);
    EXPECT_EQ(mgr->LoadTheme(nullptr), E_FAIL);
    EXPECT_TRUE(one.received.empty());
    mgr->Unadvise(one.hwnd());

    // The current scheme is the old one and still reads its own theme.
    ComPtr<ISkinScheme> current;
    mgr->GetScheme(current.put());
    EXPECT_EQ(current, old);
    EXPECT_STREQ(info.name, "播放");
    EXPECT_STREQ(info.type, "ShapeButton");
    EXPECT_EQ(old->GetControlCount(31), 3);
    COLORREF c = 0;
    EXPECT_TRUE(old->GetColor(30, 1, 0, kTextColorProp, &c));
    EXPECT_EQ(c, RGB(0x30, 0x20, 0x10));
    // The manager itself has nothing left of the failed load.
    ComPtr<ISkinScheme> made;
    // The old scheme keeps its own tables, but a failed load empties those of the manager: even a
    // style that the last good theme had can no longer be made into a scheme.
    EXPECT_EQ(mgr->CreateScheme("default", made.put()), E_FAIL);
}

TEST(SkinScheme, LayoutQueries) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    ASSERT_EQ(mgr->LoadTheme(themes.Write("a.conf", kStyles, kLayout).c_str()), S_OK);
    ComPtr<ISkinScheme> s, other;
    mgr->GetScheme(s.put());
    ASSERT_EQ(mgr->CreateScheme("other", other.put()), S_OK);
    EXPECT_EQ(s->GetControlCount(31), 3);
    EXPECT_EQ(s->GetControlCount(30), 0);
    ControlInfo info;
    // S_FALSE is a success code, so SUCCEEDED would accept these misses; callers must compare with
    // S_OK before they read info.
    EXPECT_EQ(s->GetControlAt(31, 3, &info), S_FALSE);  // at the count
    EXPECT_EQ(s->GetControlAt(31, -1, &info), S_FALSE);
    EXPECT_EQ(s->GetControlAt(30, 0, &info), S_FALSE);
    ASSERT_EQ(s->GetControlAt(31, 0, &info), S_OK);
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(info.place, (RECT{10, 20, 110, 70}));
    ASSERT_EQ(s->FindControl(31, 7, &info), S_OK);
    EXPECT_STREQ(info.tip, "tip");
    EXPECT_EQ(info.acckey, 'p');
    EXPECT_EQ(info.place, (RECT{1, 2, 30, 22}));
    EXPECT_EQ(s->FindControl(31, 99, &info), S_FALSE);
    // Schemes of one load share the layouts.
    EXPECT_EQ(other->RemoveLayout(31), S_OK);
    EXPECT_EQ(s->GetControlCount(31), 0);
}

TEST(SkinScheme, ColoursAndTint) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    ASSERT_EQ(mgr->LoadTheme(themes.Write("a.conf", kStyles).c_str()), S_OK);
    ComPtr<ISkinScheme> s;
    mgr->GetScheme(s.put());
    COLORREF c = 0x00ABCDEF;
    EXPECT_FALSE(s->GetColor(30, 1, 0, 1, &c));
    EXPECT_EQ(c, 0x00ABCDEFu);  // untouched when missing and untinted
    EXPECT_FALSE(s->GetColor(30, 1, 0, 3803, nullptr));

    EXPECT_EQ(SetSchemeTint(RGB(255, 0, 0)), S_OK);
    c = RGB(0, 100, 200);
    // The result is still FALSE, but the caller's default is tinted in place: red goes from 0 to
    // 255, while green 100 and blue 200 stay because the tint is 0 there.
    EXPECT_FALSE(s->GetColor(30, 1, 0, 1, &c));  // missing, yet blended
    EXPECT_EQ(c, RGB(255, 100, 200));
    EXPECT_TRUE(s->GetColor(30, 1, 0, 3803, &c));
    EXPECT_EQ(c, TintColor(RGB(0x30, 0x20, 0x10), RGB(255, 0, 0)));
    EXPECT_EQ(TintColor(RGB(1, 2, 3), RGB(255, 255, 255)), RGB(255, 255, 255));
    EXPECT_EQ(TintColor(RGB(1, 2, 3), 0), RGB(1, 2, 3));
    EXPECT_EQ(ClearSchemeTint(), S_OK);
    EXPECT_TRUE(s->GetColor(30, 1, 0, 3803, &c));
    EXPECT_EQ(c, RGB(0x30, 0x20, 0x10));
}

TEST(SkinScheme, DrawsRegionsAndBitmapsOfAreas) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    ASSERT_EQ(mgr->LoadTheme(themes.Write("a.conf", kStyles).c_str()), S_OK);
    ComPtr<ISkinScheme> s;
    mgr->GetScheme(s.put());

    HRGN rgn = nullptr;
    ASSERT_TRUE(s->CreatePartRegion(30, 1, 0, 0, &rgn));
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box, (RECT{0, 0, 4, 4}));  // the magenta half is cut
    DeleteObject(rgn);
    EXPECT_FALSE(s->CreatePartRegion(30, 2, 0, 0, &rgn));
    // Before the failed call rgn still held the deleted handle, so null here shows that a miss
    // clears the output.
    EXPECT_EQ(rgn, nullptr);

    HBITMAP bmp = nullptr;
    ASSERT_TRUE(s->CreatePartBitmap(30, 1, 0, 0, &bmp));
    BITMAP info;
    ASSERT_TRUE(GetObjectW(bmp, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ saved = SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 7, 3), RGB(255, 0, 255));

    // A colour-keyed draw leaves the destination under the key pixels; a
    // missing area draws nothing.
    RECT white{0, 0, 8, 4};
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &white, brush);
    DeleteObject(brush);
    EXPECT_TRUE(s->DrawPartTransparent(dc, 30, 1, 0, &white));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 6, 1), RGB(255, 255, 255));
    EXPECT_FALSE(s->DrawPartTransparent(dc, 30, 9, 0, &white));
    EXPECT_FALSE(s->DrawPartTransparent(dc, 30, 1, 0, nullptr));
    // The plain draw copies key pixels too, so x = 6 turns from white to magenta, which the
    // stretch below then has to replace with red.
    EXPECT_TRUE(s->DrawPart(dc, 30, 1, 0, &white, 0));
    EXPECT_EQ(GetPixel(dc, 6, 1), RGB(255, 0, 255));
    // Two red columns stretched over the whole width.
    EXPECT_TRUE(s->DrawPartStretch(dc, 30, 1, 0, 0, 0, 8, 4, 0, 0, 2, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 6, 1), RGB(255, 0, 0));
    EXPECT_EQ(s->HasFeature(8, 0, 0), 1);
    EXPECT_EQ(s->HasFeature(2, 0, 0), 0);
    // GDI cannot delete a bitmap that is selected into a DC, so the original object goes back in
    // before the cleanup.
    SelectObject(dc, saved);
    DeleteDC(dc);
    DeleteObject(bmp);
}

TEST(SkinMgr, LoadFromWidePath) {
    Themes themes;
    ComPtr<ISkinMgr> mgr = Manager();
    const std::string path = themes.Write("主题.conf", kStyles);
    // The file name takes the last 11 bytes: two characters of three UTF-8 bytes each, plus five
    // for the extension. It is cut off and added again as wide text, because widening byte by byte
    // works only for ASCII. The result is 0 on success and 1 on failure, not an HRESULT.
    EXPECT_EQ(LoadThemeFromWidePath(std::wstring(path.begin(), path.end() - 11).append(L"主题.conf").c_str()), 0);
    EXPECT_EQ(LoadThemeFromWidePath(L"/nonexistent/x.conf"), 1);
    EXPECT_EQ(LoadThemeFromWidePath(nullptr), 1);
}
