/*
 * Works out where windows are from the rectangles in their records, which are relative to the
 * parent. ClientOrigin sums the positions up the parent chain, and MapWindowPoints shifts points
 * by the difference of two such sums. ClientToScreen and ScreenToClient call it with the screen on
 * one side and use the last error to tell a zero shift from a failure.
 */
#include "platform/window/geometry.h"

#include <optional>

#include "platform/window/queue_state.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// The screen position of the client area's top-left corner: the window's own
// position plus those of its ancestors. Message-only windows count as top level.
std::optional<POINT> ClientOrigin(HWND hwnd) {
    POINT origin;
    for (HWND current = hwnd; current && current != HWND_MESSAGE;) {
        std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(current);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        origin.x += window->rect.left;
        origin.y += window->rect.top;
        current = window->parent;
    }
    return origin;
}

}  // namespace

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

// The size comes from GetClientRect and the position from ClientOrigin, so both rectangles are
// equally large. A 30 by 40 child at (10, 20) in a top-level window at (100, 50) gives (110, 70,
// 140, 110).
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    RECT client;
    if (!GetClientRect(hwnd, &client)) return FALSE;
    std::optional<POINT> origin = ClientOrigin(hwnd);
    if (!origin) return FALSE;
    const LONG x = static_cast<LONG>(origin->x), y = static_cast<LONG>(origin->y);
    *rect = RECT{x, y, x + client.right, y + client.bottom};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    if (!from && !to) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    std::optional<POINT> from_origin = from ? ClientOrigin(from) : POINT{};
    std::optional<POINT> to_origin = to ? ClientOrigin(to) : POINT{};
    if (!from_origin || !to_origin) return 0;
    // With count 0 points may be null; the caller then gets just the shift.
    if (count && !points) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const long dx = from_origin->x - to_origin->x;
    const long dy = from_origin->y - to_origin->y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS);  // a zero shift is not a failure
    // Narrowing to 16 bits first keeps the sign of a negative dx out of the high word: dx -10 and
    // dy 5 give 0x0005FFF6.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(dx)) |
                            static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    // Needed before the mapping, where a null handle would mean the screen and succeed without
    // moving the point.
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return MapWindowPoints(hwnd, nullptr, point, 1) || GetLastError() == ERROR_SUCCESS;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return MapWindowPoints(nullptr, hwnd, point, 1) || GetLastError() == ERROR_SUCCESS;
}

}  // namespace platform
