// Showing the layer's windows on screen with Qt Widgets. Once enabled, each
// window made on the Qt application's thread (message-only ones excepted) is
// a frameless QWidget: its back buffer is what it shows, its window region
// its mask, and mouse, key and paint events reach it as window messages. A
// press where the window answers HTCAPTION runs the layer's own move loop
// (WM_ENTERSIZEMOVE, WM_WINDOWPOSCHANGING per move, WM_EXITSIZEMOVE).
#pragma once

#include "platform/window/messages.h"

class QWidget;

namespace platform {

// Needs a QApplication; false without one. Further calls do nothing.
bool EnableWidgetWindows();
// The widget showing the window, or null.
QWidget* WidgetOfWindow(HWND hwnd);
// The window a widget (or its nearest ancestor that shows one) shows, or null.
HWND WindowOfWidget(QWidget* widget);

// The keyboard focus: SetFocus activates the window's top-level window and
// returns the window that had the focus; GetFocus gives null when no window
// of the layer has it.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The top-level window of the layer that is active, or null.
HWND GetActiveWindow();

}  // namespace platform
