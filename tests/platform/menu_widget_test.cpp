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
#include <functional>

#include "platform/menu/menu.h"
#include "platform/menu/track_popup.h"
#include "platform/widgets/widget_windows.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

QAction* ActionWithText(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

void Click(QMenu* menu, const QString& text) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ActionWithText(menu, text)).center());
}

// Runs `step` on the popup once it is up (the first one other than `after`).
void WhenPopupShows(std::function<void(QMenu*)> step, QMenu* after = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step, after] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu == after || !menu->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        step(menu);
    });
    timer->start();
}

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

TEST(WidgetMenus, ShowsTheItemsAndSendsTheChoiceFromASubmenu) {
    ASSERT_TRUE(EnableWidgetWindows());
    std::vector<WPARAM> commands;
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
        radio_exclusive = radio->isChecked() && radio->actionGroup() &&
                          radio->actionGroup()->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive;
        check_shown = ActionWithText(mode, "自动切换列表(&A)")->isChecked();
        Click(popup, "模式");
        WhenPopupShows([](QMenu* sub) { Click(sub, "单曲播放(&S)"); }, popup);
    });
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
    commands.clear();
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 500, 400, 0, hwnd, nullptr), 0);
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

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
