// The plain types every part of the platform layer shares: the integer
// names, TRUE and FALSE, window handles, points and rectangles.
#pragma once

#include <cstdint>

namespace platform {

using UINT = uint32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int;
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// A window handle is an opaque number checked on every use; it never points
// at anything and is not reused while the program runs.
struct HWND__;
using HWND = HWND__*;

struct POINT {
    long x = 0;
    long y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

// Half-open: the pixels x in [left, right) and y in [top, bottom).
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

}  // namespace platform
