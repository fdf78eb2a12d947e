/*
 * Works out how windows stick to each other and to the work area while one is dragged. Windows
 * register in fixed slots; BuildDragGroup collects those connected to the dragged frame, and
 * SnapFrameMove then turns a wanted position into a corrected one plus the windows to carry along.
 * Rectangles come through a callback, and the functions return the moves instead of performing
 * them.
 */
#include "ui/snap/magnetic.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window/geometry.h"

using platform::HWND;
using platform::POINT;
using platform::RECT;

namespace orvo::ui {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Near(int a, int b) { return std::abs(a - b) <= kSnapDistance; }

void Shift(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Applies a correction to the rectangle and to the running delta.
void Apply(const SnapCorrection& c, RECT& r, POINT& delta) {
    // A correction may be present and still be 0, when the edges already meet; an absent one means
    // no edge was near.
    if (c.dx) {
        Shift(r, *c.dx, 0);
        delta.x += *c.dx;
    }
    if (c.dy) {
        Shift(r, 0, *c.dy);
        delta.y += *c.dy;
    }
}

bool Contains(std::span<const HWND> list, HWND hwnd) {
    return std::find(list.begin(), list.end(), hwnd) != list.end();
}

}  // namespace

platform::WPARAM PackMagnetDelta(int dx, int dy) {
    // dx goes into the high word and dy into the low one: (-3, 5) packs as 0xFFFD0005. Each must
    // fit in 16 signed bits.
    return platform::MAKEWPARAM(static_cast<uint16_t>(dy), static_cast<uint16_t>(dx));
}

POINT UnpackMagnetDelta(platform::WPARAM wparam) {
    // The cast through int16_t brings the sign back: 0xFFFD becomes -3, not 65533.
    return POINT{static_cast<int16_t>(platform::HIWORD(wparam)), static_cast<int16_t>(platform::LOWORD(wparam))};
}

MegenticArray& Magnets() {
    static MegenticArray magnets;
    return magnets;
}

int RegisterSnapWindow(HWND hwnd) {
    auto& slots = Magnets().registered;
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    // kSnapSlots is one past the last index and so reports that no slot was free.
    if (free == slots.end()) return kSnapSlots;
    *free = hwnd;
    return static_cast<int>(free - slots.begin());
}

int UnregisterSnapWindow(HWND hwnd) {
    MegenticArray& m = Magnets();
    // Keep the group packed and in order, without the window.
    auto end = std::remove(m.group.begin(), m.group.end(), hwnd);
    std::fill(end, m.group.end(), nullptr);
    auto slot = std::find(m.registered.begin(), m.registered.end(), hwnd);
    // A null handle has to be refused here, because the search would match an empty slot.
    if (!hwnd || slot == m.registered.end()) return kSnapSlots;
    *slot = nullptr;
    return static_cast<int>(slot - m.registered.begin());
}

bool RectsTouch(const RECT& a, const RECT& b) {
    if (Empty(a) || Empty(b)) return false;
    const RECT u{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
    const int w1 = Width(a), h1 = Height(a), w2 = Width(b), h2 = Height(b);
    const int uw = Width(u), uh = Height(u);
    // Exact contact makes the widths add up: {0,0,100,50} and {100,20,180,60} span 180 = 100 + 80,
    // and their heights, 50 + 40, cover the span of 60. A gap of 10 would give 190 and fail.
    if (uw == w1 + w2 && h1 + h2 >= uh) return true;  // side by side
    if (uh == h1 + h2 && w1 + w2 >= uw) return true;  // one above the other
    // Accepts overlapping windows that share a left or right edge: {0,0,100,50} and {0,40,80,90}
    // span a width of 100 and a height of 90, less than 50 + 50. The next test is the same for a
    // shared top or bottom.
    if (uw == std::max(w1, w2) && uh < h1 + h2 &&
        ((a.left == u.left && b.left == u.left) || (a.right == u.right && b.right == u.right)))
        return true;
    if (uh == std::max(h1, h2) && uw < w1 + w2 &&
        ((a.top == u.top && b.top == u.top) || (a.bottom == u.bottom && b.bottom == u.bottom)))
        return true;
    return false;
}

// Finds the shift that brings r's edges onto o's, separately for each axis. With outside set, r
// may also dock against o from the outside; the work area is used without it, so r only lines up
// with its inner borders.
SnapCorrection SnapEdges(const RECT& r, const RECT& o, bool outside) {
    SnapCorrection c;
    const int m = outside ? kSnapDistance : 0;
    // Horizontal snapping needs the two to overlap vertically, give or take the margin; otherwise
    // windows far above or below would attract each other.
    if (r.bottom >= o.top - m && o.bottom + m >= r.top) {
        if (outside) {
            if (Near(r.right, o.left))
                c.dx = o.left - r.right;
            else if (Near(r.left, o.right))
                c.dx = o.right - r.left;
        }
        // Runs after the docking test and overwrites it, so lining up equal edges wins over
        // butting against the opposite one.
        if (Near(r.left, o.left))
            c.dx = o.left - r.left;
        else if (Near(r.right, o.right))
            c.dx = o.right - r.right;
    }
    if (r.right >= o.left - m && o.right + m >= r.left) {
        if (outside) {
            if (Near(r.bottom, o.top))
                c.dy = o.top - r.bottom;
            else if (Near(r.top, o.bottom))
                c.dy = o.bottom - r.top;
        }
        if (Near(r.bottom, o.bottom))
            c.dy = o.bottom - r.bottom;
        else if (Near(r.top, o.top))
            c.dy = o.top - r.top;
    }
    return c;
}

bool ScreenRectOf(HWND hwnd, RECT* rect) { return hwnd && platform::GetWindowRect(hwnd, rect); }

void BuildDragGroup(MegenticArray& magnets, HWND frame, const WindowRectFn& rect_of) {
    std::vector<HWND> others;
    for (HWND h : magnets.registered)
        if (h && h != frame) others.push_back(h);
    std::vector<HWND> group{frame};
    // The group grows while it is being walked, so windows that touch only through another member
    // are found too. The frame stays at index 0, which SnapFrameMove relies on.
    for (size_t i = 0; i < group.size() && group.size() < kSnapSlots; ++i) {
        RECT member;
        if (!rect_of(group[i], &member)) continue;
        for (auto it = others.begin(); it != others.end() && group.size() < kSnapSlots;) {
            RECT other;
            if (rect_of(*it, &other) && RectsTouch(member, other)) {
                group.push_back(*it);
                // Taken out once it has joined, so no window enters the group twice.
                it = others.erase(it);
            } else {
                ++it;
            }
        }
    }
    magnets.group.fill(nullptr);
    std::copy(group.begin(), group.end(), magnets.group.begin());
}

POINT SnapDelta(POINT delta, std::span<const HWND> movers, std::span<const HWND> targets, const RECT& work_area,
                const WindowRectFn& rect_of) {
    // The delta is shared by all movers: if the first turns (10, 0) into (7, 0), the next is
    // tested at 7. Within one mover, r shifts along too, so each target is compared with the
    // already corrected place.
    for (HWND mover : movers) {
        RECT r;
        if (!mover || !rect_of(mover, &r)) continue;
        Shift(r, delta.x, delta.y);
        Apply(SnapEdges(r, work_area, false), r, delta);
        for (HWND target : targets) {
            RECT o;
            if (!target || !rect_of(target, &o)) continue;
            Apply(SnapEdges(r, o, true), r, delta);
        }
    }
    return delta;
}

std::optional<SnapMove> SnapFrameMove(const MegenticArray& magnets, HWND frame, bool drags_group, POINT to,
                                      const RECT& work_area, const WindowRectFn& rect_of) {
    RECT now;
    if (!rect_of(frame, &now)) return std::nullopt;
    const POINT delta{to.x - now.left, to.y - now.top};
    if (delta.x == 0 && delta.y == 0) return std::nullopt;

    std::vector<HWND> movers{frame};
    // A group whose first entry is another window was built for a different drag, so the frame
    // then moves alone.
    if (drags_group && magnets.group[0] == frame) {
        movers.clear();
        for (HWND h : magnets.group)
            if (h) movers.push_back(h);
    }
    std::vector<HWND> targets;
    // Movers are left out as targets because their rectangles are still the old ones, and they
    // would hold the group back at its starting place.
    for (HWND h : magnets.registered)
        if (h && h != frame && !Contains(movers, h)) targets.push_back(h);

    SnapMove move;
    move.delta = SnapDelta(delta, movers, targets, work_area, rect_of);
    move.position = POINT{now.left + move.delta.x, now.top + move.delta.y};
    // Snapping can cancel the move: a delta of 2 with a correction of -2 leaves the frame where it
    // is, and nothing is carried.
    if (move.delta.x != 0 || move.delta.y != 0)
        for (HWND h : movers)
            if (h != frame) move.carried.push_back(h);
    return move;
}

}  // namespace orvo::ui
