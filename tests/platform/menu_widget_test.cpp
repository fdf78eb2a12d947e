// Popup menus on screen (Qt's offscreen platform): TrackPopupMenu shows a real
// QMenu with the items' texts and marks, and the choice made in it, also in a
// submenu, reaches the owner once the menu has closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "platform/menu/menu.h"
#include "platform/menu/system_menu.h"
#include "platform/menu/track_popup.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/window_icon.h"
#include "platform/window/message_loop.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "platform/widgets/widget_windows.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Compares the whole text, so the mnemonic and the dots must be given as the menu holds them:
// "文件(&F)..." matches, "文件" does not. With no match it returns nullptr, which callers here use
// without checking.
QAction* ActionWithText(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// Clicks the middle of the entry's rectangle, so the choice goes through QMenu's own mouse
// handling. The menu must be showing when this is called.
void Click(QMenu* menu, const QString& text) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ActionWithText(menu, text)).center());
}

// Runs `step` on the popup once it is up (the first one other than `after`).
void WhenPopupShows(std::function<void(QMenu*)> step, QMenu* after = nullptr) {
    // TrackPopupMenu returns only after the menu has closed, so the step has to be scheduled
    // beforehand and run from the event loop while the call is in progress. Polling every 10 ms
    // finds the popup.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step, after] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With a submenu expected, the parent may still be the active popup for some ticks;
        // `after` makes those ticks pass without running the step.
        if (!menu || menu == after || !menu->isVisible()) return;
        // Stopped before the step runs, because a step may let events through and another tick
        // would run it twice. The timer is inside its own signal here, hence deleteLater.
        timer->stop();
        timer->deleteLater();
        step(menu);
    });
    timer->start();
}

// Holds one entry of each kind the tests look at: plain, greyed, separator, and a submenu with a
// checked item.
HMENU MakeMenu() {
    return LoadMenuIndirect({
        MenuCommand(40001, L"文件(&F)..."),
        MenuCommand(40002, L"文件夹(&P)...", MF_GRAYED),
        MenuSeparator(),
        MenuPopup(L"模式", {MenuCommand(50034, L"单曲播放(&S)"), MenuCommand(50037, L"顺序播放(&N)"),
                            MenuCommand(50039, L"自动切换列表(&A)", MF_CHECKED)}),
    });
}

}  // namespace

// Opens the same menu three times: with the choice sent as WM_COMMAND, dismissed with Esc, and
// with the choice returned. What the popup looked like is copied into locals while it is up and
// checked after the call returns.
TEST(WidgetMenus, ShowsTheItemsAndSendsTheChoiceFromASubmenu) {
    ASSERT_TRUE(EnableWidgetWindows());
    std::vector<WPARAM> commands;
    // Starts as true so that the check at the end also fails if no command arrives.
    bool menu_open_at_command = true;
    orvo_test::FnWindow owner([&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_COMMAND) {
            commands.push_back(w);
            menu_open_at_command = QApplication::activePopupWidget() != nullptr;
        }
        return 0;
    });
    const HWND hwnd = owner.CreateMessageOnly();
    const HMENU menu = MakeMenu();
    // The range 50034 to 50038 covers the submenu's first two items, and 50037 gets the mark.
    // 50039 lies outside it and keeps its own MF_CHECKED.
    CheckMenuRadioItem(menu, 50034, 50038, 50037, MF_BYCOMMAND);

    QStringList texts;
    bool grey_disabled = false, check_shown = false, radio_exclusive = false;
    QPoint top_left;
    WhenPopupShows([&](QMenu* popup) {
        for (QAction* a : popup->actions()) texts << (a->isSeparator() ? "-" : a->text());
        grey_disabled = !ActionWithText(popup, "文件夹(&P)...")->isEnabled();
        top_left = popup->pos();
        QMenu* mode = ActionWithText(popup, "模式")->menu();
        QAction* radio = ActionWithText(mode, "顺序播放(&N)");
        // An exclusive action group is what sets a radio item apart from a plain check mark in Qt,
        // so being checked is not enough.
        radio_exclusive = radio->isChecked() && radio->actionGroup() &&
                          radio->actionGroup()->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive;
        check_shown = ActionWithText(mode, "自动切换列表(&A)")->isChecked();
        Click(popup, "模式");
        // Set up after the click on the parent entry, with the parent as `after`, so the step
        // waits for the submenu and picks 50034 there.
        WhenPopupShows([](QMenu* sub) { Click(sub, "单曲播放(&S)"); }, popup);
    });
    // Without TPM_RETURNCMD the result just reports success, and the chosen id travels to the
    // owner as a message.
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 300, 200, 0, hwnd, nullptr));
    EXPECT_EQ(texts, (QStringList{"文件(&F)...", "文件夹(&P)...", "-", "模式"}));
    EXPECT_TRUE(grey_disabled);
    EXPECT_TRUE(radio_exclusive);
    EXPECT_TRUE(check_shown);
    EXPECT_EQ(top_left, QPoint(300, 200));
    EXPECT_EQ(commands, (std::vector<WPARAM>{50034}));
    EXPECT_FALSE(menu_open_at_command);

    // Right and bottom alignment put the point at the far corner; Esc dismisses.
    QRect shown;
    WhenPopupShows([&](QMenu* popup) {
        shown = popup->geometry();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    // Drops the 50034 of the first round, so that the check below sees commands from the dismissed
    // menu alone.
    commands.clear();
    // With TPM_RETURNCMD the result is the chosen id, and 0 stands for no choice.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 500, 400, 0, hwnd, nullptr), 0);
    // QRect::right() is the last column inside the rectangle, left + width - 1, so a menu ending
    // at 500 reports 499. The same holds for bottom().
    EXPECT_EQ(shown.right() + 1, 500);
    EXPECT_EQ(shown.bottom() + 1, 400);
    EXPECT_TRUE(commands.empty());

    // A picture of the menu, for looking at.
    WhenPopupShows([&](QMenu* popup) {
        popup->grab().save(QString::fromStdString(orvo_test::TempDir("menu-widget") + "/menu.png"));
        Click(popup, "文件(&F)...");
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, hwnd, nullptr), 40001);
    DestroyMenu(menu);
}

namespace {

// A top-level window on screen that logs its system commands and menu
// initialisations and leaves everything to the default handling.
class TopWindow : public WindowImpl {
public:
    // Destroys the window while this class's override and vectors still exist; in the base
    // destructor, virtual calls would no longer reach them.
    ~TopWindow() override { DestroyWindow(); }
    std::vector<WPARAM> sys_commands;
    std::vector<WPARAM> init_menus;

protected:
    // Logs before passing the message on. The default handling of SC_KEYMENU opens the menu and
    // sends the choice from inside, so logging afterwards would put 103 ahead of SC_KEYMENU.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_SYSCOMMAND) sys_commands.push_back(wparam);
        if (msg == WM_INITMENU) init_menus.push_back(wparam);
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

void Pump() { QTest::qWait(20); }

// Long enough for a window state to settle.
void PumpState() { QTest::qWait(300); }

}  // namespace

// A hook answers in place of the user, so each case runs without a popup to click. The later part
// checks which ways of minimising and restoring produce a system command.
TEST(WidgetMenus, AltSpaceOpensTheSystemMenuAndItsChoiceIsASystemCommand) {
    ASSERT_TRUE(EnableWidgetWindows());
    TopWindow window;
    const RECT place{70, 60, 270, 160};
    const HWND hwnd = window.Create(L"test.top", nullptr, L"窗口", WS_POPUP, 0, &place);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    QWidget* widget = WidgetOfWindow(hwnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), "窗口");
    SetWindowText(hwnd, L"音乐Orvo");
    EXPECT_EQ(widget->windowTitle(), "音乐Orvo");

    // A window adds its own command where the window manager's menu has its
    // separator, as the main window does.
    const HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    // Asking again gives the same menu, so an item inserted through the handle is still there when
    // Alt+Space opens it.
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), menu);
    // Positions count from 0: five commands fill 0 to 4, so the new item takes 5 and the separator
    // moves to 6.
    ASSERT_TRUE(InsertMenu(menu, 5, MF_BYPOSITION | MF_STRING, 103, L"重新排列"));
    struct Case {
        UINT answer;
        std::vector<WPARAM> commands;
    };
    // An enabled choice follows SC_KEYMENU as a second command. SC_MOVE is greyed in this menu, so
    // choosing it sends nothing more, and 0 means the menu was dismissed.
    const Case cases[] = {{103, {SC_KEYMENU, 103}}, {SC_MOVE, {SC_KEYMENU}}, {0, {SC_KEYMENU}}};
    for (const Case& c : cases) {
        std::vector<std::string> listing;
        POINT at;
        SetPopupMenuHook([&](const PopupRequest& r) {
            listing = MenuListing(r.menu);
            at = r.at;
            return c.answer;
        });
        // One window serves all the cases, so both logs must start empty each time.
        window.sys_commands.clear();
        window.init_menus.clear();
        QTest::keyClick(widget, Qt::Key_Space, Qt::AltModifier);
        Pump();
        EXPECT_EQ(window.sys_commands, c.commands) << c.answer;
        EXPECT_EQ(window.init_menus, (std::vector<WPARAM>{reinterpret_cast<WPARAM>(menu)}));
        EXPECT_EQ(listing, (std::vector<std::string>{"item 0 61728 g 还原(&R)", "item 1 61456 g 移动(&M)",
                                                     "item 2 61440 g 大小(&S)", "item 3 61472 - 最小化(&N)",
                                                     "item 4 61488 g 最大化(&X)", "item 5 103 - 重新排列", "sep 6",
                                                     "item 7 61536 - 关闭(&C)\tAlt+F4"}));
        // The menu opens at the window's top left corner, taken from `place`.
        EXPECT_EQ(at, (POINT{70, 60}));
    }
    // The hook refers to locals of the loop body that no longer exist, so it must not stay
    // installed.
    SetPopupMenuHook(nullptr);
    // Reverting drops the window's changes.
    EXPECT_EQ(GetSystemMenu(hwnd, TRUE), nullptr);
    // The eight entries listed above less the inserted one. This is a new menu; the old handle is
    // dead and must not be used again.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(hwnd, FALSE)), 7);
    EXPECT_FALSE(IsMenu(menu));

    // The window manager minimising and restoring the window asks it first,
    // as the user's choice would.
    window.sys_commands.clear();
    widget->showMinimized();
    PumpState();
    EXPECT_TRUE(IsIconic(hwnd));
    widget->showNormal();
    PumpState();
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(window.sys_commands, (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
    // The program's own minimising and restoring asks nothing.
    window.sys_commands.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    ShowWindow(hwnd, SW_RESTORE);
    PumpState();
    EXPECT_TRUE(window.sys_commands.empty());
}

// Icons are looked up by number as PNG files in the "icons" folder under the module's folder, so
// the test writes 901.png there first. 902 has no file and gives a null handle.
TEST(WidgetMenus, TheProgramsIconShowsOnItsWindow) {
    ASSERT_TRUE(EnableWidgetWindows());
    const std::string folder = ModuleFolder() + "/icons";
    std::filesystem::create_directories(folder);
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/901.png")));
    const HICON icon = LoadIcon(nullptr, 901);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, 901), icon);
    EXPECT_EQ(LoadIcon(nullptr, 902), nullptr);
    EXPECT_EQ(IconFile(icon), folder + "/901.png");

    TopWindow window;
    const RECT place{0, 0, 50, 50};
    const HWND hwnd = window.Create(L"test.top", nullptr, L"", WS_POPUP, 0, &place);
    EXPECT_TRUE(WidgetOfWindow(hwnd)->windowIcon().isNull());
    SendMessage(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    const QImage shown = WidgetOfWindow(hwnd)->windowIcon().pixmap(32, 32).toImage();
    // The mask drops the alpha byte, leaving red, green and blue to compare with pure red.
    EXPECT_EQ(shown.pixel(16, 16) & 0xFFFFFFu, 0xFF0000u);
}

// The menu is opened from a message handler, so its own event processing is nested inside
// loop.Run(). The quit has to close both menu levels, let the handler finish and still give Run
// its exit code.
TEST(WidgetMenus, AQuitWhileAMenuIsUpClosesItAndEndsTheLoop) {
    ASSERT_TRUE(EnableWidgetWindows());
    MessageLoop loop;
    const HMENU menu = MakeMenu();
    // Starts at 1 so that the final 0 must have come from TrackPopupMenu, as the result of a menu
    // closed without a choice.
    UINT chosen = 1;
    bool returned = false;
    orvo_test::FnWindow owner([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_APP) {
            chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, nullptr, nullptr));
            returned = true;
        }
        return 0;
    });
    const HWND hwnd = owner.CreateMessageOnly();
    ASSERT_TRUE(PostMessage(hwnd, WM_APP, 0, 0));
    // The submenu too: the quit comes while both are up, as a session ends.
    WhenPopupShows([](QMenu* popup) {
        Click(popup, "模式");
        WhenPopupShows([](QMenu*) { PostQuitMessage(7); }, popup);
    });
    // Should the quit not end the menu, this does, so that the test ends.
    bool rescued = false;
    QTimer::singleShot(10000, [&] {
        rescued = QApplication::activePopupWidget() != nullptr;
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(returned);
    EXPECT_EQ(chosen, 0u);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, since that is when Qt picks its platform. A
    // value already in the environment wins, so the tests can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
