// Drawing through a memory picture: the whole area is drawn off screen and
// then copied to its target at once, so a window never shows a frame half
// drawn (no flicker of a background filled before its contents).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform {

// What draws one frame: the memory DC and the area it stands for (the memory
// picture's (0, 0) is the area's top-left corner).
using BufferedDrawing = std::function<void(HDC memory, const RECT& area)>;

// A memory DC with a colour picture selected, kept from frame to frame while
// the size stays the same, so a view redrawn many times a second does not make
// and free a picture each time.
class MemoryCanvas {
public:
    MemoryCanvas() = default;
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    // A picture of width x height (a new one is all black); false when none
    // can be made or the size is empty.
    bool Fit(int width, int height);
    HDC dc() const { return dc_; }

    // Draws area's frame into the picture, then copies it to target at the
    // area's top-left corner. Nothing happens for an empty area.
    void Draw(HDC target, const RECT& area, const BufferedDrawing& draw);

    // For a view redrawn on a clock: draws area's frame into the picture and
    // copies into hwnd's client area only the rectangle around the pixels
    // that differ from the frame this call copied there last, so that an
    // unchanged frame costs the window no repaint and a changed one only the
    // repaint of what changed. true when something was copied.
    bool Update(HWND hwnd, const RECT& area, const BufferedDrawing& draw);

private:
    void Free();

    HDC dc_ = nullptr;
    HBITMAP picture_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> shown_;  // the pixels Update copied out last; empty: unknown
};

// One frame through a picture of its own.
void DrawBuffered(HDC target, const RECT& area, const BufferedDrawing& draw);

// Answers WM_PAINT of hwnd: the whole client area through the canvas (a
// picture of its own when canvas is null).
void PaintBuffered(HWND hwnd, const BufferedDrawing& draw, MemoryCanvas* canvas = nullptr);

}  // namespace platform
