// What the two lyrics kinds ("lyrics" and "minilyrics") share: their options,
// the scripted track whose lyrics file the window loads, the size line and
// the real right clicks and keys over the frame.
#pragma once

#include <QPoint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "tools/window/window_kind.h"

namespace orvo_window {

// The kinds' own options, "--lrc FILE" (into *lrc) and "--save-dir DIR"
// (main.save-dir): how many arguments were taken, 0 for none of them.
size_t TakeLyricsOption(const std::vector<std::string>& args, size_t at, std::string* lrc);
// With a file: the scripted player plays (state 3) an item "T" by "A" whose
// lyrics file it is. False (after printing the error) without the scripted
// player.
bool PlayWithLyricsFile(World& world, const std::string& lrc);
// "size W H view L T R B": the frame's client size and the view's rectangle
// in it (zeros without a view).
std::string FrameSizeLine(platform::HWND frame, platform::HWND view);
// A right click at a client point of the frame, on the child widget there.
bool RightClickAt(platform::HWND frame, const QPoint& at);
// A key (Qt's name: Escape, Up ...) pressed and released on the window.
bool KeyClickOn(platform::HWND window, const std::string& name);

}  // namespace orvo_window
