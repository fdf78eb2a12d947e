/*
 * Changes and reads the style bits, rectangle and control id kept in a window's record. A change
 * must come from the owner's thread; it updates the record, then tells the backend if there is
 * one, with messages sent around it. A handler may destroy the window during such a message, so
 * liveness is tested again by handle before the record is changed. The queries read the record
 * without the thread check.
 */
#include "platform/window/window_pos.h"

#include <algorithm>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window.h"
#include "platform/window/window_observer.h"

namespace platform {
namespace {

// The returned pointer keeps the record's memory valid even if a handler destroys the window, so a
// non-null record does not prove that the window still lives.
std::shared_ptr<detail::WindowRecord> OwnedWindow(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Window state belongs to the owner's thread, as its messages do.
    if (!window->owner->IsOwnerThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return window;
}

WPARAM SizeType(const detail::WindowRecord& w) { return (w.style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED; }

// Width goes in the low word and height in the high word: edges 10, 20, 110, 70 give 100 and 50.
LPARAM SizeParam(const RECT& r) { return MAKELPARAM(r.right - r.left, r.bottom - r.top); }

// A top-level window's size stays within the limits its WM_GETMINMAXINFO
// gives, whoever asks for the size.
void KeepWithinTrackSize(HWND hwnd, int* cx, int* cy) {
    constexpr int kNoLimit = 32767;
    MINMAXINFO info;
    // Set before sending, so a handler that leaves the maximum alone still gets an upper bound: a
    // width of 40000 becomes 32767.
    info.ptMaxTrackSize = POINT{kNoLimit, kNoLimit};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // std::clamp needs low <= high, so the minimum wins a conflict: minimum 300 and maximum 200
    // give 300 for both bounds, and a requested 500 becomes 300.
    const int max_cx = std::max<int>(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
    const int max_cy = std::max<int>(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
    *cx = std::clamp<int>(*cx, info.ptMinTrackSize.x, max_cx);
    *cy = std::clamp<int>(*cy, info.ptMinTrackSize.y, max_cy);
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
    std::shared_ptr<detail::WindowRecord> window = OwnedWindow(hwnd);
    if (!window) return FALSE;
    const bool was_visible = (window->style & WS_VISIBLE) != 0;
    const bool was_minimized = (window->style & WS_MINIMIZE) != 0;
    const bool show = cmd != SW_HIDE;
    // Commands not listed below, such as SW_HIDE and SW_SHOW, keep the minimised state, so a
    // minimised window that is hidden and shown again is still minimised.
    bool minimized = was_minimized;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) minimized = true;
    if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED) minimized = false;

    if (!show && GetCapture() == hwnd) ReleaseCapture();
    // Sent before the style changes, so the handler still finds the old visibility in the record.
    if (show != was_visible) SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!detail::LiveWindow(hwnd)) return was_visible ? TRUE : FALSE;
    window->style = show ? (window->style | WS_VISIBLE) : (window->style & ~WS_VISIBLE);
    window->style = minimized ? (window->style | WS_MINIMIZE) : (window->style & ~WS_MINIMIZE);
    if (detail::WindowBackend* backend = detail::Backend()) backend->Shown(hwnd, cmd);
    if (minimized != was_minimized)
        SendMessage(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED, SizeParam(window->rect));
    return was_visible ? TRUE : FALSE;
}

// Climbs the parents until there is none or HWND_MESSAGE is reached; one hidden or dead window on
// the way gives FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    for (HWND current = hwnd; current && current != HWND_MESSAGE;) {
        std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(current);
        if (!window || !(window->style & WS_VISIBLE)) return FALSE;
        current = window->parent;
    }
    return hwnd ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    std::shared_ptr<detail::WindowRecord> window = OwnedWindow(hwnd);
    if (!window) return FALSE;
    const RECT old = window->rect;
    WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
    // The current values replace the ignored arguments, so the WM_WINDOWPOSCHANGING handler sees
    // the real place and size. What it writes there is applied even under SWP_NOMOVE or
    // SWP_NOSIZE.
    if (flags & SWP_NOMOVE) {
        pos.x = old.left;
        pos.y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = old.right - old.left;
        pos.cy = old.bottom - old.top;
    } else if (!window->parent) {
        KeepWithinTrackSize(hwnd, &pos.cx, &pos.cy);
        if (!detail::LiveWindow(hwnd)) return FALSE;
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!detail::LiveWindow(hwnd)) return FALSE;
    // Built from what the handler left in pos. A negative size counts as zero: x 50 with cx -10
    // gives left and right both 50.
    const RECT now{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    window->rect = now;
    detail::WindowBackend* backend = detail::Backend();
    if (backend && !(now == old)) backend->Moved(hwnd, now);
    if (backend && !(pos.flags & SWP_NOZORDER)) backend->Raised(hwnd, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (pos.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (pos.flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // Compared with the copy taken at the start, since the record already holds the new rectangle.
    // A pure move from 0,0 to 10,0 sends WM_MOVE but no WM_SIZE.
    if (now.left != old.left || now.top != old.top) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
    if (now.right - now.left != old.right - old.left || now.bottom - now.top != old.bottom - old.top)
        SendMessage(hwnd, WM_SIZE, SizeType(*window), SizeParam(now));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL /*repaint*/) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    std::shared_ptr<detail::WindowRecord> window = OwnedWindow(hwnd);
    if (!window) return FALSE;
    const bool was_disabled = (window->style & WS_DISABLED) != 0;
    window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
    // Equal means the state changed: a disabled window being enabled compares true with true. The
    // cast makes any nonzero BOOL count as true; repeated calls with the same state notify nobody.
    if (was_disabled == static_cast<bool>(enable)) {
        if (detail::WindowBackend* backend = detail::Backend()) backend->Enabled(hwnd, enable != FALSE);
        detail::NoteWindowChange(hwnd);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
    if (!detail::LiveWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (HWND child = FindWindowEx(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowEx(parent, child, nullptr, nullptr)) {
        std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(child);
        // Going through unsigned avoids sign extension: id -1 is compared as 0xFFFFFFFF, also
        // where UINT_PTR has 64 bits.
        if (window && window->control_id == static_cast<UINT_PTR>(static_cast<unsigned>(id))) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    return window ? static_cast<int>(window->control_id) : 0;
}

}  // namespace platform
