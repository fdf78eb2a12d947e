// Snapping of the skinned frames: the process-wide table of frames that snap
// (MegenticArray), the drag group a main frame takes along, and the
// arithmetic that pulls a moving frame onto the work area's edges and onto
// the other frames' edges within kSnapDistance pixels. Window-free: window
// rectangles come through a function, so the rules can be tested alone.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/win_types.h"
#include "platform/window/messages.h"

namespace orvo::ui {

constexpr int kSnapSlots = 6;
constexpr int kSnapDistance = 10;

// Moves the receiving frame by a delta: wParam from PackMagnetDelta, lParam 0.
constexpr platform::UINT WM_MAGNET_MOVE = platform::WM_USER + 8;

// dx in the high and dy in the low 16 bits, both signed.
platform::WPARAM PackMagnetDelta(int dx, int dy);
platform::POINT UnpackMagnetDelta(platform::WPARAM wparam);

// UI thread only; nothing locks it.
struct MegenticArray {
    // The frames taking part in snapping; a null handle is a free slot.
    std::array<platform::HWND, kSnapSlots> registered{};
    // The last drag group of a frame that drags others along, the dragged
    // frame first. It outlives the drag on purpose: a later programmatic
    // move of that frame (restoring its place) carries the group too.
    std::array<platform::HWND, kSnapSlots> group{};
};

// The one table of the process.
MegenticArray& Magnets();

// The slot the window took, or kSnapSlots when all are taken (it then snaps
// itself but is neither a target nor carried along).
int RegisterSnapWindow(platform::HWND hwnd);
// The slot the window held, kSnapSlots when it held none. The window also
// leaves the drag group, so a later move never reaches its dead handle.
int UnregisterSnapWindow(platform::HWND hwnd);

// Whether two window rectangles touch: side by side or one above the other
// with their ranges meeting, or sharing an outer edge while overlapping.
// An empty rectangle touches nothing.
bool RectsTouch(const platform::RECT& a, const platform::RECT& b);

// How far r moves, horizontally and vertically, to snap onto o: with outside
// set, r's edges snap to o's opposite edges (frames beside each other); in
// any case to o's same edges (aligned, or inside the work area). Each
// correction is absent when no edge is near; a later rule overrides an
// earlier one.
struct SnapCorrection {
    std::optional<int> dx;
    std::optional<int> dy;
    friend bool operator==(const SnapCorrection&, const SnapCorrection&) = default;
};
SnapCorrection SnapEdges(const platform::RECT& r, const platform::RECT& o, bool outside);

// The window's rectangle on the screen; false for a window that is gone.
using WindowRectFn = std::function<bool(platform::HWND, platform::RECT*)>;
// platform::GetWindowRect.
bool ScreenRectOf(platform::HWND hwnd, platform::RECT* rect);

// Rebuilds magnets.group: frame first, then every registered frame connected
// to it through a chain of touching frames.
void BuildDragGroup(MegenticArray& magnets, platform::HWND frame, const WindowRectFn& rect_of = ScreenRectOf);

// The delta after snapping every mover, in order, moved by the delta so far:
// first onto the work area from inside, then onto each target; corrections
// accumulate, so later movers start from the corrected delta.
platform::POINT SnapDelta(platform::POINT delta, std::span<const platform::HWND> movers,
                          std::span<const platform::HWND> targets, const platform::RECT& work_area,
                          const WindowRectFn& rect_of = ScreenRectOf);

// One snapping step of a frame about to move its top-left corner to `to`.
struct SnapMove {
    platform::POINT position;                 // where the frame goes instead
    platform::POINT delta;                    // how far, from where it is now
    std::vector<platform::HWND> carried;      // the others to send WM_MAGNET_MOVE
};
// drags_group: a frame that takes touching frames along (the main window and
// the mini controller). Its movers are the last drag group when that group is
// its own, else the frame alone; targets are the registered frames that do
// not move. Nothing is carried when the snapped delta is (0, 0).
std::optional<SnapMove> SnapFrameMove(const MegenticArray& magnets, platform::HWND frame, bool drags_group,
                                      platform::POINT to, const platform::RECT& work_area,
                                      const WindowRectFn& rect_of = ScreenRectOf);

}  // namespace orvo::ui
