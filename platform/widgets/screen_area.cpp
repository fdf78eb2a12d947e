/*
 * Answers the work-area query from the primary screen's available geometry. Right and bottom are
 * left plus width and top plus height, and a FALSE return leaves param untouched.
 */
#include "platform/widgets/screen_area.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    if (action != SPI_GETWORKAREA || !param) return FALSE;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return FALSE;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return FALSE;
    const QRect area = screen->availableGeometry();
    *static_cast<RECT*>(param) = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    return TRUE;
}

}  // namespace platform
