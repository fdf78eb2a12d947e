/*
 * Runs a popup menu by asking a hook, or else the installed presenter, for a command and then
 * delivering the answer. TrackPopupMenu checks the handle, frees the capture, calls Choose, and
 * either returns the command or sends it to the owner.
 */
#include "platform/menu/track_popup.h"

#include <mutex>

#include "platform/window/input.h"
#include "platform/window/message_queue.h"

namespace platform {
namespace {

std::mutex g_lock;
PopupMenuHook g_hook;
detail::PopupPresenter g_presenter = nullptr;

UINT Choose(const PopupRequest& request) {
    PopupMenuHook hook;
    detail::PopupPresenter presenter;
    {
        // Both are copied under the lock and called after it is released. This mutex is not
        // recursive, so a hook that opened another menu or replaced itself would otherwise
        // deadlock.
        std::lock_guard lock(g_lock);
        hook = g_hook;
        presenter = g_presenter;
    }
    if (hook) {
        const UINT id = hook(request);
        return id != 0 && MenuOffersCommand(request.menu, id) ? id : 0;
    }
    return presenter ? presenter(request) : 0;
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu)) return FALSE;
    // The menu takes the pointer: whoever held the capture loses it first.
    if (GetCapture()) ReleaseCapture();
    const UINT id = Choose(PopupRequest{menu, flags, POINT{x, y}, owner});
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    // Only the low 16 bits reach the owner: 0x12345 arrives as 0x2345.
    if (id != 0 && owner) SendMessage(owner, WM_COMMAND, id & 0xFFFF, 0);
    return TRUE;
}

void SetPopupMenuHook(PopupMenuHook hook) {
    std::lock_guard lock(g_lock);
    g_hook = std::move(hook);
}

namespace detail {
void SetPopupPresenter(PopupPresenter presenter) {
    std::lock_guard lock(g_lock);
    g_presenter = presenter;
}
}  // namespace detail

}  // namespace platform
