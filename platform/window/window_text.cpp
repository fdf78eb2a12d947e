/*
 * Keeps a window's text as the title in its record: setting it is limited to the owner's thread
 * and reported to the backend and the watches, while reading returns a copy, empty for a dead
 * handle.
 */
#include "platform/window/window_text.h"

#include "platform/window/backend.h"
#include "platform/window/queue_state.h"
#include "platform/window/window.h"
#include "platform/window/window_observer.h"

namespace platform {

BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    if (!window) return FALSE;
    if (!window->owner->IsOwnerThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Stored before the notifications, so a watch that reads the text gets the new one.
    window->title = text ? text : L"";
    if (detail::WindowBackend* backend = detail::Backend()) backend->TextChanged(hwnd, window->title);
    detail::NoteWindowChange(hwnd);
    return TRUE;
}

std::wstring GetWindowText(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    return window ? window->title : std::wstring();
}

}  // namespace platform
