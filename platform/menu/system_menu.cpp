#include "platform/menu/system_menu.h"

#include <map>
#include <mutex>

#include "platform/menu/track_popup.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/geometry.h"

namespace platform {
namespace {

std::mutex g_lock;
std::map<HWND, HMENU> g_menus;

HMENU MakeSystemMenu() {
    // A frameless window is neither moved nor sized by the window manager, and
    // it has no maximised state; restore is for a minimised window, which
    // shows no menu of its own.
    return LoadMenuIndirect({
        MenuCommand(SC_RESTORE, L"还原(&R)", MF_GRAYED),
        MenuCommand(SC_MOVE, L"移动(&M)", MF_GRAYED),
        MenuCommand(SC_SIZE, L"大小(&S)", MF_GRAYED),
        MenuCommand(SC_MINIMIZE, L"最小化(&N)"),
        MenuCommand(SC_MAXIMIZE, L"最大化(&X)", MF_GRAYED),
        MenuSeparator(),
        MenuCommand(SC_CLOSE, L"关闭(&C)\tAlt+F4"),
    });
}

// Menus of windows that are gone are dropped as they are noticed.
void DropDeadWindows() {
    for (auto it = g_menus.begin(); it != g_menus.end();) {
        if (IsWindow(it->first)) {
            ++it;
        } else {
            DestroyMenu(it->second);
            it = g_menus.erase(it);
        }
    }
}

}  // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    std::lock_guard lock(g_lock);
    DropDeadWindows();
    if (!IsWindow(hwnd)) return nullptr;
    auto it = g_menus.find(hwnd);
    if (revert) {
        if (it != g_menus.end()) {
            DestroyMenu(it->second);
            g_menus.erase(it);
        }
        return nullptr;
    }
    if (it == g_menus.end()) it = g_menus.emplace(hwnd, MakeSystemMenu()).first;
    return it->second;
}

void TrackSystemMenu(HWND hwnd) {
    const HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (!menu) return;
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    RECT rect;
    if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &rect)) return;
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, rect.left, rect.top, 0, hwnd, nullptr));
    if (command != 0 && IsWindow(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, command, 0);
}

}  // namespace platform
