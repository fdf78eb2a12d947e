// The size of every option page: the part of the options dialog right of
// the page list and above its buttons.
#pragma once

namespace orvo::ui {

inline constexpr int kPageWidth = 350;
inline constexpr int kPageHeight = 260;

}  // namespace orvo::ui
