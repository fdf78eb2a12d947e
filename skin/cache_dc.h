// The memory DC that holds a theme's bitmap and transparent colour, shared by
// the theme and every scheme made while it was current.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace Skin {

class CCacheDC {
public:
    CCacheDC();
    // Frees the bitmap it holds and its untinted copy.
    ~CCacheDC();
    CCacheDC(const CCacheDC&) = delete;
    CCacheDC& operator=(const CCacheDC&) = delete;

    // Takes the bitmap (null clears it) and records the transparent colour;
    // the cache owns the bitmap from now on and frees it when it goes. The
    // previous bitmap is handed back to the caller, who then owns it.
    platform::HBITMAP Select(platform::HBITMAP bitmap, platform::COLORREF transcolor);

    // Blends every pixel that is not the transparent colour towards tint
    // (per channel c: 255 - (255 - t) * (255 - c) / 255); Untint puts the
    // loaded pixels back.
    void Tint(platform::COLORREF tint);
    void Untint();

    platform::HDC dc() const { return dc_; }
    platform::HBITMAP bitmap() const { return bitmap_; }
    platform::COLORREF transcolor() const { return transcolor_; }
    platform::SIZE size() const { return size_; }

private:
    void DropCopy();

    platform::HDC dc_ = nullptr;
    platform::HGDIOBJ saved_ = nullptr;
    platform::HBITMAP bitmap_ = nullptr;
    platform::COLORREF transcolor_ = 0x00FF00FF;
    platform::SIZE size_;
    // The loaded pixels, kept for Tint and Untint.
    platform::HDC copy_dc_ = nullptr;
    platform::HGDIOBJ copy_saved_ = nullptr;
    platform::HBITMAP copy_ = nullptr;
};

}  // namespace Skin
