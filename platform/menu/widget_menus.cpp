/*
 * Shows a described popup menu through QMenu and reports the id of the picked entry.
 * EnableWidgetMenus registers Present and CloseOpenMenus with the platform layer. Present fills
 * the menu first, since its placement depends on the finished size, then blocks in exec until the
 * menu closes. CloseOpenMenus ends that inner loop from within by closing the popups.
 */
#include "platform/menu/widget_menus.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPointer>

#include "platform/menu/track_popup.h"
#include "platform/window/message_loop.h"

namespace platform {
namespace {

void Fill(QMenu* qmenu, const std::vector<MenuEntry>& entries) {
    QActionGroup* radio = nullptr;
    for (const MenuEntry& e : entries) {
        if (e.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        const QString text = QString::fromStdWString(e.text);
        QAction* action = nullptr;
        if (e.flags & MF_POPUP) {
            // The parent owns the submenu, so the whole tree goes when Present's root menu leaves
            // scope.
            auto* sub = new QMenu(text, qmenu);
            Fill(sub, e.items);
            action = qmenu->addMenu(sub);
        } else {
            action = qmenu->addAction(text);
            action->setData(e.id);
            if (e.flags & (MF_CHECKED | MFT_RADIOCHECK)) {
                action->setCheckable(true);
                action->setChecked(e.flags & MF_CHECKED);
            }
            // Qt draws the round mark for items of an exclusive group.
            if (e.flags & MFT_RADIOCHECK) {
                // One group per Fill call: radio entries of one level exclude each other even
                // across separators, while each submenu gets its own group.
                if (!radio) radio = new QActionGroup(qmenu);
                radio->addAction(action);
            }
        }
        action->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
        if (e.flags & MF_DEFAULT) qmenu->setDefaultAction(action);
    }
}

// The request's point is the left top corner unless a flag moves it: at x 500 with a 200 wide
// menu, TPM_RIGHTALIGN gives 300 and TPM_CENTERALIGN 400.
QPoint Placed(const QMenu& qmenu, const PopupRequest& request) {
    const QSize size = qmenu.sizeHint();
    int x = static_cast<int>(request.at.x);
    int y = static_cast<int>(request.at.y);
    if (request.flags & TPM_RIGHTALIGN) {
        x -= size.width();
    } else if (request.flags & TPM_CENTERALIGN) {
        x -= size.width() / 2;
    }
    if (request.flags & TPM_BOTTOMALIGN) {
        y -= size.height();
    } else if (request.flags & TPM_VCENTERALIGN) {
        y -= size.height() / 2;
    }
    return {x, y};
}

UINT Present(const PopupRequest& request) {
    QMenu qmenu;
    Fill(&qmenu, DescribeMenu(request.menu));
    QPointer<QAction> chosen = qmenu.exec(Placed(qmenu, request));
    // A dismissed menu yields no action and so 0, which makes an entry with id 0 look the same as
    // no choice.
    return chosen ? chosen->data().toUInt() : 0;
}

// A quit while a menu is up closes it (and any submenu), so that the menu's
// own loop ends and the program's can.
void CloseOpenMenus() {
    constexpr int kDeepest = 32;
    for (int i = 0; i < kDeepest; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return;
        popup->close();
    }
}

}  // namespace

bool EnableWidgetMenus() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    detail::SetPopupPresenter(&Present);
    detail::SetNestedLoopEnder(&CloseOpenMenus);
    return true;
}

}  // namespace platform
