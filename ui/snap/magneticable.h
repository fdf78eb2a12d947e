// Magneticable<T, N>: the snapping a skinned frame mixes in. It registers the
// frame for snapping while its window lives, brings the snapping frames
// forward together when one is activated, and on every move (a drag through
// the move loop, or SetWindowPos) snaps the frame to the work area and to the
// other frames. A frame with N = 1 (the main window, the mini controller)
// takes along every frame touching it, by WM_MAGNET_MOVE; N = 0 moves alone.
#pragma once

#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/messages.h"
#include "platform/window/window_pos.h"
#include "ui/snap/magnetic.h"
#include "ui/snap/work_area.h"

namespace orvo::ui {

template <class T, int N>
class Magneticable {
public:
    // Run after the frame templates' maps and before the frame's own: true
    // when the message was handled (the frame's map then does not see it).
    platform::BOOL ProcessSnapMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                              platform::LPARAM lparam, platform::LRESULT& result) {
        using namespace platform;
        switch (msg) {
        case WM_CREATE:
            moving_ = false;
            RegisterSnapWindow(hwnd);
            return false;
        case WM_DESTROY:
            UnregisterSnapWindow(hwnd);
            return false;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != kInactive) BringSnapFramesForward(hwnd, reinterpret_cast<HWND>(lparam));
            return false;
        case WM_ENTERSIZEMOVE:
            if constexpr (N == 1)
                BuildDragGroup(Magnets(), hwnd);
            else
                Magnets().group.fill(nullptr);
            return false;
        case WM_WINDOWPOSCHANGING:
            OnPositionChanging(hwnd, reinterpret_cast<WINDOWPOS*>(lparam));
            result = 0;
            return true;
        case WM_MAGNET_MOVE:
            MoveBy(hwnd, UnpackMagnetDelta(wparam));
            result = 1;
            return true;
        default:
            return false;
        }
    }

private:
    static constexpr platform::WPARAM kInactive = 0;  // WA_INACTIVE
    // Where a minimised window is parked on both axes.
    static constexpr int kParked = -1000;

    void OnPositionChanging(platform::HWND hwnd, platform::WINDOWPOS* pos) {
        using namespace platform;
        if (!pos || (pos->flags & SWP_NOMOVE) || moving_ || (pos->x < kParked && pos->y < kParked)) return;
        RECT now;
        if (!GetWindowRect(hwnd, &now)) return;
        // The frame snaps with the size it is about to take.
        const RECT sized{now.left, now.top, now.left + pos->cx, now.top + pos->cy};
        auto rect_of = [hwnd, sized](HWND h, RECT* out) {
            if (h != hwnd) return ScreenRectOf(h, out);
            *out = sized;
            return true;
        };
        auto move = SnapFrameMove(Magnets(), hwnd, N == 1, POINT{pos->x, pos->y}, SnapWorkArea(), rect_of);
        if (!move) return;
        pos->x = static_cast<int>(move->position.x);
        pos->y = static_cast<int>(move->position.y);
        // A member that is gone by now gets nothing: the layer drops sends to dead handles.
        for (HWND member : move->carried)
            SendMessage(member, WM_MAGNET_MOVE, PackMagnetDelta(move->delta.x, move->delta.y), 0);
    }

    void MoveBy(platform::HWND hwnd, platform::POINT delta) {
        using namespace platform;
        RECT r;
        if (!GetWindowRect(hwnd, &r)) return;
        moving_ = true;
        SetWindowPos(hwnd, nullptr, r.left + delta.x, r.top + delta.y, 0, 0,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
        moving_ = false;
    }

    // The other snapping frames come up first and the activated frame last,
    // so the set stays together above other programs' windows. The window
    // losing activation keeps its place.
    static void BringSnapFramesForward(platform::HWND hwnd, platform::HWND previous) {
        using namespace platform;
        constexpr UINT kRaiseOnly = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
        const auto registered = Magnets().registered;  // a raise may change the table
        for (HWND other : registered)
            if (other && other != hwnd && other != previous) SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, kRaiseOnly);
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, kRaiseOnly);
    }

    bool moving_ = false;
};

}  // namespace orvo::ui
