// ContainerResize<T>: the resize layer of a skinned frame: child controls that
// follow the frame's size (as the lyrics frames' view does), and a minimum
// size, which the frame keeps for whoever asks.
#pragma once

#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window_pos.h"

namespace Skin {

template <class T>
class ContainerResize {
public:
    // A child control that keeps its distance to the right and/or bottom edge.
    struct Entry {
        int control_id = 0;
        bool follow_right = false;
        bool follow_bottom = false;
        platform::RECT rect;  // at the initial client size
    };

    void SetInitialClientSize(int cx, int cy) { initial_ = {cx, cy}; }
    void AddResizeEntry(const Entry& entry) { entries_.push_back(entry); }
    void SetMinTrackSize(int cx, int cy) { min_track_ = {cx, cy}; }
    bool HasMinTrackSize() const { return min_track_.x >= 0 && min_track_.y >= 0; }
    platform::POINT min_track_size() const { return min_track_; }

    // Moves the entries' controls for a client area of cx by cy.
    void LayoutControls(platform::HWND frame, int cx, int cy) {
        const long dx = cx - initial_.x, dy = cy - initial_.y;
        for (const Entry& e : entries_) {
            platform::HWND child = platform::GetDlgItem(frame, e.control_id);
            if (!child) continue;
            platform::RECT r = e.rect;
            if (e.follow_right) r.right += dx;
            if (e.follow_bottom) r.bottom += dy;
            platform::SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
        }
    }

private:
    std::vector<Entry> entries_;
    platform::POINT initial_;
    platform::POINT min_track_{-1, -1};
};

}  // namespace Skin
