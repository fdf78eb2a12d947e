// Dialogs laid out in code, on Qt's offscreen platform and driven by Qt input
// events: modal and modeless lives, the keys Enter and Escape, the controls'
// notifications (also for text the program sets), pages inside a dialog,
// centring over the owner and the beep hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/message_beep.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"

using namespace platform;

namespace {

// The expected log lines spell these ids in decimal, as in "command 2001 768", so a number changed
// here must be changed in those strings too.
constexpr int kName = 2001;
constexpr int kKeep = 1101;
constexpr int kMode = 1102;
constexpr int kPrompt = 1016;
constexpr int kOther = 1200;
constexpr int kRows = 1064;

// Rectangles are left, top, right, bottom in the dialog's own coordinates. The prompt carries
// SS_NOTIFY because a static control without that style reports no clicks. The 320 by 160 given
// here is the window size that CentredOverTheOwner measures.
DialogTemplate Layout() {
    return DialogTemplate{L"测试对话框",
                          320,
                          160,
                          {
                              {DialogItem::kStatic, kPrompt, L"歌名:", {10, 10, 80, 30}, SS_NOTIFY},
                              {DialogItem::kEdit, kName, L"初始", {90, 10, 310, 32}},
                              {DialogItem::kCheckBox, kKeep, L"以后自动下载", {10, 40, 200, 60}},
                              {DialogItem::kComboBox, kMode, L"", {10, 70, 200, 94}},
                              {DialogItem::kButton, kOther, L"其他", {10, 120, 80, 146}},
                              {DialogItem::kDefButton, IDOK, L"确定", {150, 120, 225, 146}},
                              {DialogItem::kButton, IDCANCEL, L"取消", {235, 120, 310, 146}},
                              {DialogItem::kListView, kRows, L"", {210, 40, 310, 110}},
                          }};
}

// Writes down what the dialog procedure receives, in order of arrival, as "init <lparam>" and
// "command <id> <code>". Focus notifications are counted apart, so a test can move the focus and
// still expect an empty log.
class TestDialog : public Dialog {
public:
    explicit TestDialog(DialogTemplate layout = Layout()) : Dialog(std::move(layout)) {}
    std::vector<std::string> log;
    // Called at the end of WM_INITDIALOG, before the dialog is shown, which lets a test end the
    // dialog while it is still starting.
    std::function<void(HWND)> on_init;
    int focus_changes = 0;  // EN_SETFOCUS and EN_KILLFOCUS
    bool handle_ok = false;  // takes IDOK itself instead of ending

protected:
    // Returning FALSE leaves a message to the base class. That is how IDOK and IDCANCEL still end
    // the dialog after they have been logged here.
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        if (msg == WM_INITDIALOG) {
            log.push_back("init " + std::to_string(lparam));
            // The template gives the combo box no rows, so they are added here. Tests count on two
            // rows with row 0 selected.
            SendDlgItemMessage(hwnd(), kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"顺序播放"));
            SendDlgItemMessage(hwnd(), kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"随机播放"));
            SendDlgItemMessage(hwnd(), kMode, CB_SETCURSEL, 0, 0);
            if (on_init) on_init(hwnd());
            return FALSE;
        }
        if (msg == WM_COMMAND) {
            // The low word of wparam is the control's id and the high word its notification code.
            // An edit's text change comes as id 2001 with code 768 and is logged as "command 2001
            // 768". The focus filter goes by the code alone, whichever control sent it.
            const UINT code = HIWORD(wparam);
            if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
                ++focus_changes;
                return FALSE;
            }
            log.push_back("command " + std::to_string(LOWORD(wparam)) + " " + std::to_string(HIWORD(wparam)));
            if (LOWORD(wparam) == IDOK && handle_ok) {
                result = 0;
                return TRUE;
            }
        }
        return FALSE;
    }
};

// A top-level window standing for the dialog's owner.
class Owner : public WindowImpl {
public:
    // The owner is a fixture member, so it is destroyed after the test body has ended and the
    // dialogs local to that body are gone.
    ~Owner() override { DestroyWindow(); }
};

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Finds the Qt widget behind a control, so that QTest can click it or type into it. Callers that
// cast the result rely on the kind of control the template gives that id.
QWidget* Widget(HWND dialog, int id) { return WidgetOfWindow(GetDlgItem(dialog, id)); }

// A failed ASSERT leaves just this helper and the calling test runs on, so the null check protects
// the key click and does not stop the test.
void Key(HWND dialog, int id, Qt::Key key) {
    QWidget* w = Widget(dialog, id);
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, key);
}

// Runs the dialog modally; steps act on it from inside its loop.
INT_PTR RunModal(TestDialog& dialog, HWND owner, const std::function<void(HWND)>& steps) {
    // DoModal returns only after the dialog has ended, so the steps must be installed as a hook
    // beforehand. The -2 is a result no control produces: a test that gets it back knows that
    // nothing in its steps ended the dialog.
    SetModalDialogHook([&](HWND hwnd) {
        steps(hwnd);
        // A dialog the steps left open is cancelled, so the test never hangs.
        if (IsWindow(hwnd) && IsWindowVisible(hwnd)) dialog.EndDialog(-2);
    });
    // The 42 reaches WM_INITDIALOG as its lparam and shows up in the log as "init 42".
    const INT_PTR result = dialog.DoModal(owner, 42);
    // The hook refers to this call's dialog and steps, so it must not outlive them.
    SetModalDialogHook(nullptr);
    return result;
}

// Gives each test a visible owner window of its own, which the modal tests see disabled and the
// centring test measures.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        RECT place{100, 100, 500, 400};
        ASSERT_TRUE(owner.Create(L"test.dialogowner", nullptr, L"owner", 0, 0, &place));
        ShowWindow(owner.hwnd(), SW_SHOW);
    }
    Owner owner;
};

TEST_F(Dialogs, ModalRunsUntilEndedAndDisablesItsOwnerMeanwhile) {
    TestDialog dialog;
    // Starts as true so that the check after the run fails if the steps were never called.
    bool owner_enabled_inside = true;
    HWND seen = nullptr;
    const INT_PTR result = RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
        // The handle is kept so that the test can check afterwards that the window is gone and not
        // merely hidden.
        seen = hwnd;
        owner_enabled_inside = IsWindowEnabled(owner.hwnd());
        EXPECT_EQ(GetWindowText(hwnd), L"测试对话框");
        EXPECT_TRUE(IsWindowVisible(hwnd));
        // A real click goes the whole way: the button reports WM_COMMAND with id 1 and code 0, the
        // procedure logs it and declines it, and the base class ends the dialog with IDOK.
        QTest::mouseClick(static_cast<QPushButton*>(Widget(hwnd, IDOK)), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(dialog.log.front(), "init 42");
    EXPECT_TRUE(Contains(dialog.log, "command 1 0"));
}

TEST_F(Dialogs, EditTellsEveryChangeOfItsTextTypedOrSet) {
    TestDialog dialog;
    std::wstring typed;
    RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
        EXPECT_EQ(GetDlgItemText(hwnd, kName), L"初始");
        // Drops what start-up logged, so that the count at the end covers just the changes made
        // below.
        dialog.log.clear();
        SetDlgItemText(hwnd, kName, L"晴天");
        EXPECT_EQ(static_cast<QLineEdit*>(Widget(hwnd, kName))->text(), QString::fromStdWString(L"晴天"));
        QTest::keyClicks(Widget(hwnd, kName), "ab");
        QApplication::processEvents();  // typed keys pass the edit's queue
        // Read while the dialog is open, because the edit goes away with it.
        typed = GetDlgItemText(hwnd, kName);
        wchar_t small[3];
        // A buffer of three holds two characters and the terminating null, so the text is cut to
        // its first two characters and 2 is returned.
        EXPECT_EQ(GetDlgItemText(hwnd, kName, small, 3), 2u);
        EXPECT_EQ(std::wstring(small), L"晴天");
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(typed, L"晴天ab");
    // One for the program's text, one per typed key.
    EXPECT_EQ(std::count(dialog.log.begin(), dialog.log.end(), "command 2001 768"), 3);
}

TEST_F(Dialogs, KeysEndOrCommandAsTheDialogsButtonsSay) {
    // One key press on one focused control. A result of -2 means the dialog stayed open until
    // RunModal cancelled it, and a null command means that the log must stay empty.
    struct Case {
        const char* name;
        int focus;
        Qt::Key key;
        std::function<void(HWND)> prepare;
        INT_PTR result;
        const char* command;  // expected in the log, or null
    };
    // Enter on the focused push button 1200 clicks that button and not the default one, and since
    // its command ends nothing the result is -2. From the edit, the check box and the list, Enter
    // stands for the default button. When the button a key stands for is disabled, the key does
    // nothing at all.
    const std::vector<Case> cases = {
        {"escape in the edit", kName, Qt::Key_Escape, nullptr, IDCANCEL, "command 2 0"},
        {"enter in the edit", kName, Qt::Key_Return, nullptr, IDOK, "command 1 0"},
        {"enter on the check box", kKeep, Qt::Key_Enter, nullptr, IDOK, "command 1 0"},
        {"enter on a push button clicks it", kOther, Qt::Key_Return, nullptr, -2, "command 1200 0"},
        {"escape in a list", kRows, Qt::Key_Escape, nullptr, IDCANCEL, "command 2 0"},
        {"enter in a list", kRows, Qt::Key_Return, nullptr, IDOK, "command 1 0"},
        {"enter with the default button disabled", kName, Qt::Key_Return,
         [](HWND hwnd) { EnableWindow(GetDlgItem(hwnd, IDOK), FALSE); }, -2, nullptr},
        {"escape with cancel disabled", kName, Qt::Key_Escape,
         [](HWND hwnd) { EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE); }, -2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        const INT_PTR result = RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
            if (c.prepare) c.prepare(hwnd);
            // Cleared after the preparation, so the log holds just what the key causes. The focus
            // change that follows is counted elsewhere.
            dialog.log.clear();
            SetFocus(GetDlgItem(hwnd, c.focus));
            EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, c.focus));
            Key(hwnd, c.focus, c.key);
            // Lets queued keys take effect before RunModal looks at the window. A key still
            // waiting would leave the dialog open, and the result would be -2.
            QApplication::processEvents();
        });
        EXPECT_EQ(result, c.result);
        if (c.command)
            EXPECT_TRUE(Contains(dialog.log, c.command));
        else
            EXPECT_TRUE(dialog.log.empty());
    }
}

TEST_F(Dialogs, ClosingTheWindowCancels) {
    TestDialog dialog;
    // Closing goes through Qt, as the window's close button would, and has to give the same result
    // as the Cancel button.
    const INT_PTR result = RunModal(dialog, owner.hwnd(), [&](HWND hwnd) { WidgetOfWindow(hwnd)->close(); });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Dialogs, CheckBoxComboAndStaticNotifyOnlyForTheUser) {
    TestDialog dialog;
    RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
        dialog.log.clear();
        CheckDlgButton(hwnd, kKeep, BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, kKeep), BST_CHECKED);
        EXPECT_TRUE(dialog.log.empty());  // the program's mark is quiet
        // The control is 190 wide and a check box takes clicks on its mark and label, so the point
        // is near the left edge. The default point, the centre, could fall beyond the label.
        QTest::mouseClick(Widget(hwnd, kKeep), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
        EXPECT_EQ(IsDlgButtonChecked(hwnd, kKeep), BST_UNCHECKED);
        EXPECT_TRUE(Contains(dialog.log, "command 1101 0"));
        // BM_CLICK acts like the user's click and toggles, so the box just unchecked is checked
        // again.
        SendDlgItemMessage(hwnd, kKeep, BM_CLICK, 0, 0);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, kKeep), BST_CHECKED);

        dialog.log.clear();
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_SETCURSEL, 1, 0), 1);
        // With two rows, index 5 is out of range. The call fails and also clears the selection,
        // which is why the next line reads CB_ERR and not 1.
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_SETCURSEL, 5, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_TRUE(dialog.log.empty());
        auto* combo = static_cast<QComboBox*>(Widget(hwnd, kMode));
        combo->setFocus();
        // Nothing is selected at this point, so Down moves to row 0. Code 1 in the log is the
        // combo box's selection change.
        QTest::keyClick(combo, Qt::Key_Down);  // the user picks a row
        EXPECT_TRUE(Contains(dialog.log, "command 1102 1"));
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_GETCURSEL, 0, 0), 0);
        wchar_t text[32] = {};
        // The return value is the text's length without its terminating null, here four
        // characters.
        EXPECT_EQ(SendDlgItemMessage(hwnd, kMode, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
        EXPECT_EQ(std::wstring(text), L"随机播放");

        dialog.log.clear();
        QTest::mouseClick(Widget(hwnd, kPrompt), Qt::LeftButton);
        EXPECT_TRUE(Contains(dialog.log, "command 1016 0"));
        dialog.EndDialog(IDOK);
    });
}

TEST_F(Dialogs, EnablingAndShowingReachTheControls) {
    TestDialog dialog;
    RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
        EnableWindow(GetDlgItem(hwnd, kName), FALSE);
        EXPECT_FALSE(Widget(hwnd, kName)->isEnabled());
        ShowWindow(GetDlgItem(hwnd, kKeep), SW_HIDE);
        EXPECT_FALSE(Widget(hwnd, kKeep)->isVisible());
        ShowWindow(GetDlgItem(hwnd, kKeep), SW_SHOW);
        EXPECT_TRUE(Widget(hwnd, kKeep)->isVisible());
        SetDlgItemText(hwnd, IDOK, L"下载");
        EXPECT_EQ(static_cast<QPushButton*>(Widget(hwnd, IDOK))->text(), QString::fromStdWString(L"下载"));
        // The value travels as unsigned, and the last argument says to read it as signed: -12 is
        // passed as 4294967284 and written as "-12".
        SetDlgItemInt(hwnd, kName, static_cast<UINT>(-12), TRUE);
        BOOL ok = FALSE;
        EXPECT_EQ(static_cast<int>(GetDlgItemInt(hwnd, kName, &ok, TRUE)), -12);
        EXPECT_TRUE(ok);
        // The text is still "-12", which is no unsigned number, so the same read without the sign
        // flag reports failure through ok.
        GetDlgItemInt(hwnd, kName, &ok, FALSE);
        EXPECT_FALSE(ok);
        dialog.EndDialog(IDOK);
    });
}

// A control draws its text in the font it is given, keeps no font of its
// own (the caller's handle comes back) and goes back to the dialog's font
// without one.
TEST_F(Dialogs, ControlsTakeTheFontTheyAreGiven) {
    TestDialog dialog;
    RunModal(dialog, owner.hwnd(), [&](HWND hwnd) {
        // A negative height in GDI is the character height itself, so -30 has to arrive in Qt as a
        // pixel size of 30.
        HFONT big = CreateFontW(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
        const int usual = Widget(hwnd, kPrompt)->font().pixelSize();
        for (int id : {kPrompt, kName, kKeep}) {
            SCOPED_TRACE(id);
            // Zero stands for the dialog's own font, the state before any font has been set.
            EXPECT_EQ(SendDlgItemMessage(hwnd, id, WM_GETFONT, 0, 0), 0);
            SendDlgItemMessage(hwnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
            EXPECT_EQ(SendDlgItemMessage(hwnd, id, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
            EXPECT_EQ(Widget(hwnd, id)->font().pixelSize(), 30);
            EXPECT_TRUE(Widget(hwnd, id)->font().bold());
        }
        SendDlgItemMessage(hwnd, kPrompt, WM_SETFONT, 0, FALSE);
        EXPECT_EQ(SendDlgItemMessage(hwnd, kPrompt, WM_GETFONT, 0, 0), 0);
        EXPECT_EQ(Widget(hwnd, kPrompt)->font().pixelSize(), usual);
        // A handle that is no font counts as none.
        SendDlgItemMessage(hwnd, kKeep, WM_SETFONT, 12345, FALSE);
        EXPECT_EQ(SendDlgItemMessage(hwnd, kKeep, WM_GETFONT, 0, 0), 0);
        dialog.EndDialog(IDOK);
        DeleteObject(big);
    });
}

TEST_F(Dialogs, EndedWhileStartingItNeverShows) {
    TestDialog dialog;
    // Ends the dialog from inside WM_INITDIALOG. DoModal must then return 7 without showing the
    // window or calling the modal hook.
    dialog.on_init = [&](HWND) { dialog.EndDialog(7); };
    bool hooked = false;
    SetModalDialogHook([&](HWND) { hooked = true; });
    EXPECT_EQ(dialog.DoModal(owner.hwnd()), 7);
    SetModalDialogHook(nullptr);
    EXPECT_FALSE(hooked);
    EXPECT_EQ(dialog.hwnd(), nullptr);
}

TEST_F(Dialogs, ModelessLivesUntilDestroyedAndDestroyingTwiceDoesNothing) {
    TestDialog dialog;
    HWND hwnd = dialog.Create(owner.hwnd());
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));  // modeless: the owner stays usable
    // Escape ends a modeless dialog by hiding it and storing the result. The window itself remains
    // until DestroyWindow is called.
    Key(hwnd, kName, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(IsWindowVisible(hwnd));  // ended: hidden, still there
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    // After the first DestroyWindow there is no window left, so a second one and a late EndDialog
    // both report FALSE.
    EXPECT_FALSE(dialog.DestroyWindow());
    EXPECT_FALSE(dialog.EndDialog(1));
}

TEST_F(Dialogs, CentredOverTheOwner) {
    TestDialog dialog;
    HWND hwnd = dialog.Create(owner.hwnd());
    ASSERT_NE(hwnd, nullptr);
    RECT own{}, over{};
    GetWindowRect(hwnd, &own);
    GetWindowRect(owner.hwnd(), &over);
    EXPECT_EQ(own.right - own.left, 320);
    EXPECT_EQ(own.bottom - own.top, 160);
    // Compares centres, not corners. For an owner spanning 100 to 500 across, the centre is 300,
    // and a dialog 320 wide runs from 140 to 460.
    EXPECT_EQ((own.left + own.right) / 2, (over.left + over.right) / 2);
    EXPECT_EQ((own.top + own.bottom) / 2, (over.top + over.bottom) / 2);
    dialog.DestroyWindow();
}

TEST_F(Dialogs, PagesSitInsideTheirDialogAndLeaveItsKeysToIt) {
    TestDialog outer(DialogTemplate{L"选项", 400, 300,
                                    {{DialogItem::kDefButton, IDOK, L"确定", {230, 260, 305, 286}},
                                     {DialogItem::kButton, IDCANCEL, L"取消", {315, 260, 390, 286}}}});
    TestDialog page(DialogTemplate{L"", 260, 200, {{DialogItem::kEdit, 3001, L"", {10, 10, 200, 32}}}});
    const INT_PTR result = RunModal(outer, owner.hwnd(), [&](HWND hwnd) {
        // The page is placed at (120, 10) in the outer dialog and stays hidden until it is shown.
        // The 5 is its WM_INITDIALOG lparam.
        HWND inner = page.CreateChild(hwnd, RECT{120, 10, 380, 210}, 5);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(page.log.front(), "init 5");
        EXPECT_EQ(GetParent(inner), hwnd);
        EXPECT_FALSE(IsWindowVisible(inner));
        ShowWindow(inner, SW_SHOW);
        EXPECT_TRUE(Widget(inner, 3001)->isVisible());
        POINT corner{0, 0};
        // The edit's corner (10, 10) inside a page at (120, 10) becomes (130, 20) in the outer
        // dialog.
        MapWindowPoints(GetDlgItem(inner, 3001), hwnd, &corner, 1);
        EXPECT_EQ(corner.x, 130);
        EXPECT_EQ(corner.y, 20);
        SetFocus(GetDlgItem(inner, 3001));
        // The edit's focus notification goes to the page it sits in.
        EXPECT_EQ(page.focus_changes, 1);
        // Escape typed inside the page cancels the outer dialog. The page's log still holds just
        // "init 5", so the command went past it.
        Key(inner, 3001, Qt::Key_Escape);
        QApplication::processEvents();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(page.log.size() == 1);  // the page saw no command
}

TEST_F(Dialogs, BeepsReachTheHook) {
    std::vector<UINT> beeps;
    SetBeepHook([&](UINT type) { beeps.push_back(type); });
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_TRUE(MessageBeep(0x10));
    // The hook refers to the local vector and has to go before the vector does.
    SetBeepHook(nullptr);
    EXPECT_EQ(beeps, (std::vector<UINT>{0, 0x10}));
}

}  // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed, and a value already set in
    // the environment wins. QApplication in turn must exist before the tests create their first
    // widget.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
