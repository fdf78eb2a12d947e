// Watching every change of a window's text or enabled state, for developer
// tools that report changes as they happen rather than only what is left
// when they next look. The program itself watches nothing.
#pragma once

#include <functional>

#include "platform/window/messages.h"

namespace platform {

namespace detail {
// Tells the watches, if any, that the window changed.
void NoteWindowChange(HWND hwnd);
}  // namespace detail

// While it lives, changed is called on the window's owner thread just after
// a window's text or its enabled state changed, once per change.
class WindowChangeWatch {
public:
    explicit WindowChangeWatch(std::function<void(HWND hwnd)> changed);
    // Waits for a call in progress on another thread.
    ~WindowChangeWatch();
    WindowChangeWatch(const WindowChangeWatch&) = delete;
    WindowChangeWatch& operator=(const WindowChangeWatch&) = delete;

private:
    std::function<void(HWND hwnd)> changed_;
    friend void detail::NoteWindowChange(HWND hwnd);
};

}  // namespace platform
