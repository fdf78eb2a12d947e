#include "platform/window/window_observer.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Recursive: a watch may change a window itself.
std::recursive_mutex& WatchesMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<WindowChangeWatch*>& Watches() {
    static std::vector<WindowChangeWatch*> watches;
    return watches;
}

}  // namespace

WindowChangeWatch::WindowChangeWatch(std::function<void(HWND hwnd)> changed) : changed_(std::move(changed)) {
    std::lock_guard lock(WatchesMutex());
    Watches().push_back(this);
}

WindowChangeWatch::~WindowChangeWatch() {
    std::lock_guard lock(WatchesMutex());
    std::erase(Watches(), this);
}

namespace detail {

void NoteWindowChange(HWND hwnd) {
    std::lock_guard lock(WatchesMutex());
    // A copy: a watch may end another while it is told.
    for (WindowChangeWatch* watch : std::vector<WindowChangeWatch*>(Watches()))
        if (std::find(Watches().begin(), Watches().end(), watch) != Watches().end()) watch->changed_(hwnd);
}

}  // namespace detail
}  // namespace platform
