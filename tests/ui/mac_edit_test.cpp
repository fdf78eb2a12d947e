// The search box on a real edit control (Qt's offscreen platform): the hint
// and the focus, Enter reaching the parent with the typed text, and the
// theme's colours, border included, read again when the theme changes.
#include "ui/search/mac_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "platform/widgets/widget_windows.h"
#include "platform/window/edit_control.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

using namespace platform;
using namespace orvo::ui;

namespace {

// The library window's part: logs the keys and the edit's text at each.
class Host : public WindowImpl {
public:
    // Destroying the window in this destructor's body, while the Host part still exists, lets
    // messages sent during the destruction still run this class's WindowProc on live members.
    ~Host() override { DestroyWindow(); }
    std::vector<std::wstring> enter_texts;
    HWND edit = nullptr;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        // The text is read while the key is being handled, so each entry shows what the box held
        // at that moment. Returning 0 keeps Return from the base class.
        if (msg == WM_KEYDOWN && wparam == static_cast<WPARAM>(VK_RETURN)) {
            enter_texts.push_back(GetWindowText(edit));
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// A theme of one bitmap pixel whose owner 23 has the colours given (none
// when `colours` is empty), as "#BBGGRR" texts by property 3802 to 3805.
std::string WriteTheme(const std::string& name, const std::vector<std::string>& colours) {
    const std::string dir = orvo_test::TempDir("theme-" + name);
    orvo_test::WriteFileBytes(dir + "/t.bmp", orvo_test::MakeBmp(1, 1, 24, {0x000000}));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><theme name=\"t\" image_file=\"t.bmp\" "
                      "transcolor=\"#FF00FF\"><style name=\"default\">";
    if (!colours.empty()) {
        xml += "<class id=\"23\"><part id=\"0\">";
        // The position in `colours` picks the property: index 0 becomes 3802 and index 3 becomes
        // 3805, so the order of the list matters.
        for (size_t i = 0; i < colours.size(); ++i)
            xml += "<color state=\"0\" prop=\"" + std::to_string(3802 + i) + "\" value=\"" + colours[i] + "\"/>";
        xml += "</part></class>";
    }
    xml += "</style><layout></layout></theme>";
    orvo_test::WriteFileBytes(dir + "/t.conf", xml);
    return dir + "/t.conf";
}

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

class SearchEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests use `edit` and
        // `line` without checking them again.
        ASSERT_EQ(Skin::GetSkinMgr(skins.put()), S_OK);
        // Red 0x10, green 0x20, blue 0x30 and so on, written blue first.
        ASSERT_EQ(skins->LoadTheme(WriteTheme("a", {"#302010", "#605040", "#0000C8", "#F0E0D0"}).c_str()), S_OK);
        RECT place{0, 0, 320, 40};
        ASSERT_TRUE(host.Create(L"test.search.host", nullptr, L"host", 0, 0, &place));
        // For a WS_CHILD window the menu argument carries the control's id, here 14.
        host.edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 300, 20,
                                   host.hwnd(), reinterpret_cast<void*>(14), nullptr, nullptr);
        ASSERT_NE(host.edit, nullptr);
        ASSERT_TRUE(edit.SubclassWindow(host.edit));
        edit.Init();
        ShowWindow(host.hwnd(), SW_SHOW);
        // The cast gives null for a widget of another class, so the check below also proves that
        // the edit is backed by a QLineEdit.
        line = qobject_cast<QLineEdit*>(WidgetOfWindow(host.edit));
        ASSERT_NE(line, nullptr);
    }
    QImage Grab() { return line->grab().toImage(); }
    std::wstring Text() { return GetWindowText(host.edit); }

    // Members are destroyed in reverse order: `edit` goes first, then `host` destroys its window,
    // and the reference to the skin manager is released last.
    platform::ComPtr<Skin::ISkinMgr> skins;
    Host host;
    CMacEdit edit;
    QLineEdit* line = nullptr;
};

TEST_F(SearchEdit, TheHintGoesWithTheFocusAndComesBackWithoutIt) {
    // The hint is the control's real text, so reading the box without the focus gives kHint and
    // not an empty string.
    EXPECT_EQ(Text(), CMacEdit::kHint);
    line->setFocus();
    // qWait runs the event loop, so work posted by the focus change can finish before the text is
    // read.
    QTest::qWait(20);
    EXPECT_EQ(Text(), L"");
    QTest::keyClicks(line, "abc");
    QTest::qWait(20);
    EXPECT_EQ(Text(), L"abc");
    // The hint returns although "abc" was typed, so typed text has to be read before the focus
    // leaves.
    line->clearFocus();
    QTest::qWait(20);
    EXPECT_EQ(Text(), CMacEdit::kHint);
}

TEST_F(SearchEdit, EnterReachesTheParentWithTheTypedText) {
    line->setFocus();
    QTest::qWait(20);
    QTest::keyClicks(line, "Jay ");
    // One press with key code 0 carries both characters as its text. sendEvent delivers it before
    // returning, so the event can live on the stack.
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("歌手"));
    QApplication::sendEvent(line, &chinese);
    QTest::qWait(20);
    QTest::keyClick(line, Qt::Key_Return);
    QTest::qWait(30);
    // A Return handed to the parent twice would leave two entries here.
    ASSERT_EQ(host.enter_texts.size(), 1u);
    EXPECT_EQ(host.enter_texts[0], L"Jay 歌手");
    EXPECT_EQ(Text(), L"Jay 歌手");  // the key still reached the control
}

TEST_F(SearchEdit, ThemeColoursAndBorderFollowTheTheme) {
    EXPECT_EQ(edit.colour(CMacEdit::kTextColour), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(edit.colour(CMacEdit::kBackColour), RGB(0xD0, 0xE0, 0xF0));
    QImage image = Grab();
    // The theme text "#0000C8" ends in the red byte, so the border is pure red at 0xC8.
    EXPECT_EQ(image.pixel(0, 0), Rgb(0xC8, 0, 0));                       // border 3804
    EXPECT_EQ(image.pixel(image.width() - 1, 10), Rgb(0xC8, 0, 0));
    // Column width - 1 is still border while width - 3 is already background, so a border three
    // pixels wide would fail here.
    EXPECT_EQ(image.pixel(image.width() - 3, 10), Rgb(0xD0, 0xE0, 0xF0));  // background 3805
    EXPECT_EQ(line->palette().color(QPalette::Text), QColor(0x10, 0x20, 0x30));
    // Read-only switches the text to the second theme colour: "#605040" read from its end is red
    // 0x40, green 0x50, blue 0x60.
    SendMessage(host.edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(line->palette().color(QPalette::Text), QColor(0x40, 0x50, 0x60));  // 3803
    SendMessage(host.edit, EM_SETREADONLY, FALSE, 0);

    // A new theme recolours the box at once.
    ASSERT_EQ(skins->LoadTheme(WriteTheme("b", {"#000000", "#000000", "#00C800", "#102030"}).c_str()), S_OK);
    // No qWait follows LoadTheme, so a recolouring that waited for a later posted message would
    // fail here.
    image = Grab();
    EXPECT_EQ(image.pixel(0, 0), Rgb(0, 0xC8, 0));
    EXPECT_EQ(image.pixel(image.width() - 3, 10), Rgb(0x30, 0x20, 0x10));
}

TEST_F(SearchEdit, AThemeWithoutItsColoursLeavesTheControlsOwn) {
    // SetUp has already coloured the box from theme "a", so the expected default comes from the
    // application's palette and not from `line`.
    const QColor base = QApplication::palette().color(QPalette::Base);
    ASSERT_EQ(skins->LoadTheme(WriteTheme("none", {}).c_str()), S_OK);
    EXPECT_EQ(edit.colour(CMacEdit::kBorderColour), kEditColourUnset);
    EXPECT_EQ(line->palette().color(QPalette::Base), base);
    const QImage image = Grab();
    EXPECT_NE(image.pixel(0, 0), Rgb(0xC8, 0, 0));  // no border of the old theme
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin when constructed, so the variable must be set before
    // it. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
