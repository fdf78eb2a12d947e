/*
 * Keeps the capture window, the armed leave tracking, the cursor, the pointer position and the
 * modifier keys. The first three are held per thread; the position is guarded by a mutex and the
 * modifiers are atomic, as threads share them. The detail functions feed in what input reports,
 * and the public ones answer from it. Changes of capture and cursor also go to the backend when
 * one is set.
 */
#include "platform/window/input.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/window/backend.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// Input state belongs to the UI thread, like the windows it concerns.
thread_local HWND t_capture = nullptr;
thread_local std::set<HWND> t_leave_armed;
thread_local uintptr_t t_cursor = 0;

std::mutex g_position_mutex;
POINT g_position;

detail::WindowBackend* g_backend = nullptr;

// Bits 1, 2, 4: Shift, Ctrl, Alt.
std::atomic<int> g_modifiers{0};

// LoadCursor accepts just these ids, so a new IDC_ constant in the header must be added here as
// well.
bool KnownCursor(uintptr_t id) {
    static constexpr uintptr_t kIds[] = {32512, 32513, 32514, 32515, 32642, 32643, 32644, 32645, 32646, 32649};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

}  // namespace

namespace detail {

void SetWindowBackend(WindowBackend* backend) { g_backend = backend; }
WindowBackend* Backend() { return g_backend; }

void SetKeyModifiers(bool shift, bool control, bool alt) {
    g_modifiers = (shift ? 1 : 0) | (control ? 2 : 0) | (alt ? 4 : 0);
}

namespace {
constexpr LPARAM kShiftBit = LPARAM{1} << 25;
constexpr LPARAM kControlBit = LPARAM{1} << 26;
constexpr LPARAM kAltBit = LPARAM{1} << 29;
}  // namespace

// Packs the modifiers into the message so that NoteKeyMessage can read them back from it; the low
// 1 is the repeat count. Shift alone gives 0x02000001.
LPARAM KeyMessageLParam(bool shift, bool control, bool alt) {
    return 1 | (shift ? kShiftBit : 0) | (control ? kControlBit : 0) | (alt ? kAltBit : 0);
}

void NoteKeyMessage(const MSG& msg) {
    // Other messages use lParam differently, mouse messages for coordinates, so its bits must not
    // be taken for modifiers.
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP && msg.message != WM_CHAR) return;
    SetKeyModifiers(msg.lParam & kShiftBit, msg.lParam & kControlBit, msg.lParam & kAltBit);
}

void SetCursorPosition(POINT screen_point) {
    std::lock_guard lock(g_position_mutex);
    g_position = screen_point;
}

// Erasing while answering makes one arming good for one true result.
bool TakeLeaveTracking(HWND hwnd) { return t_leave_armed.erase(hwnd) > 0; }

}  // namespace detail

HWND SetCapture(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    HWND previous = t_capture;
    if (previous == hwnd) return previous;
    // Stored before the calls below, so a WM_CAPTURECHANGED handler that asks GetCapture already
    // sees the new window.
    t_capture = hwnd;
    if (detail::WindowBackend* backend = detail::Backend()) backend->CaptureChanged(hwnd);
    if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous = t_capture;
    if (!previous) return TRUE;
    t_capture = nullptr;
    if (detail::WindowBackend* backend = detail::Backend()) backend->CaptureChanged(nullptr);
    SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    // The window may have been destroyed while it had the capture; the stale handle is dropped
    // here, when someone asks.
    if (t_capture && !IsWindow(t_capture)) t_capture = nullptr;
    return t_capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme || !IsWindow(tme->hwndTrack)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (tme->dwFlags & TME_LEAVE) {
        if (tme->dwFlags & TME_CANCEL)
            t_leave_armed.erase(tme->hwndTrack);
        else
            t_leave_armed.insert(tme->hwndTrack);
    }
    return TRUE;
}

HCURSOR LoadCursor(void* instance, const wchar_t* name) {
    // The name is an id cast to a pointer, so it is compared as a number and never read as text.
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance || !KnownCursor(id)) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    const uintptr_t previous = t_cursor;
    t_cursor = reinterpret_cast<uintptr_t>(cursor);
    if (t_cursor != previous)
        if (detail::WindowBackend* backend = detail::Backend()) backend->CursorChanged(t_cursor);
    return reinterpret_cast<HCURSOR>(previous);
}

HCURSOR GetCursor() { return reinterpret_cast<HCURSOR>(t_cursor); }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(g_position_mutex);
    *point = g_position;
    return TRUE;
}

BOOL RefreshCursorPos() {
    // Filled locally, so a backend that cannot tell leaves the stored position as it was.
    POINT at{};
    detail::WindowBackend* backend = detail::Backend();
    if (!backend || !backend->PointerPosition(&at)) return FALSE;
    detail::SetCursorPosition(at);
    return TRUE;
}

short GetKeyState(int virtual_key) {
    int bit = 0;
    switch (virtual_key) {
    case VK_SHIFT: bit = 1; break;
    case VK_CONTROL: bit = 2; break;
    case VK_MENU: bit = 4; break;
    default: return 0;
    }
    // 0x8000 as a short is -32768, which lets callers test for a negative value.
    return (g_modifiers.load() & bit) ? static_cast<short>(0x8000) : 0;
}

}  // namespace platform
