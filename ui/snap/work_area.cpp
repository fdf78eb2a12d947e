#include "ui/snap/work_area.h"

#include <utility>

namespace orvo::ui {

namespace {

std::function<platform::RECT()>& Source() {
    static std::function<platform::RECT()> source;
    return source;
}

}  // namespace

platform::RECT SnapWorkArea() {
    if (Source()) return Source()();
    // Far beyond any screen: no edge is near, so nothing snaps to it.
    constexpr platform::LONG kFar = 1 << 28;
    return platform::RECT{-kFar, -kFar, kFar, kFar};
}

void SetSnapWorkAreaSource(std::function<platform::RECT()> source) { Source() = std::move(source); }

bool HasSnapWorkAreaSource() { return static_cast<bool>(Source()); }

}  // namespace orvo::ui
