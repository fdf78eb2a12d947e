// Inside the drawing layer: the objects behind the handles and the table that
// checks them. Only the layer's own sources and its Qt bridge include this.
#pragma once

#include <QFont>
#include <QString>
#include <QImage>
#include <QRegion>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi_detail {

enum class Kind { DC, Bitmap, Region, Font, Brush, Pen };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    bool stock = false;  // stock objects ignore DeleteObject
};

// A colour bitmap is a 32-bit QImage whose bytes in memory are B, G, R, X; a
// monochrome bitmap keeps one byte (0 or 1) per pixel.
struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    bool mono = false;
    QImage image;               // colour bitmaps (Format_RGB32)
    std::vector<uint8_t> bits;  // monochrome bitmaps, row by row
    uint8_t MonoAt(int x, int y) const { return bits[static_cast<size_t>(y) * width + x]; }
    void SetMono(int x, int y, uint8_t v) { bits[static_cast<size_t>(y) * width + x] = v; }
    uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }
    const uint32_t* Row(int y) const { return reinterpret_cast<const uint32_t*>(image.constScanLine(y)); }
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    QRegion rgn;
};

// What a font asks for; the QFont is made only when text is drawn, so code
// that draws no text needs no GUI application.
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW record;  // as asked for, face terminated
    QString family;
    int pixel_height = 12;     // character height, or cell height when cell_height
    bool cell_height = false;  // the height includes the line's leading
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    QFont ToQFont() const;
};
// A font object for the record, its face read up to the terminator or
// LF_FACESIZE - 1 characters, whichever comes first.
std::shared_ptr<Font> NewFont(const LOGFONTW& record);

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    bool null = false;
    COLORREF color = 0;
    std::shared_ptr<const Bitmap> pattern;  // pattern brushes: their own copy of the bitmap
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    bool null = false;
    int width = 1;
    COLORREF color = 0;
};

struct DC : Object {
    DC() : Object(Kind::DC) {}
    bool screen = false;  // the screen DC has no surface: drawing on it does nothing
    std::shared_ptr<Bitmap> bitmap;
    HBITMAP bitmap_handle = nullptr;
    std::shared_ptr<Font> font;
    HFONT font_handle = nullptr;
    std::shared_ptr<Brush> brush;
    HBRUSH brush_handle = nullptr;
    std::shared_ptr<Pen> pen;
    HPEN pen_handle = nullptr;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int stretch_mode = BLACKONWHITE;
    int origin_x = 0;  // viewport origin: logical (0,0) lands here
    int origin_y = 0;
    POINT position;    // the current position (logical), where LineTo starts
    std::optional<QRegion> clip;   // device coordinates
    // The device pixels drawing may touch: the surface, cut by the clip.
    QRegion Drawable() const;
};

// The handle table.
uintptr_t Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(const void* handle, Kind kind);
bool Unregister(const void* handle);

template <class T>
std::shared_ptr<T> Get(const void* handle, Kind kind) {
    return std::static_pointer_cast<T>(Lookup(handle, kind));
}
inline std::shared_ptr<DC> GetDC(HDC h) { return Get<DC>(h, Kind::DC); }
inline std::shared_ptr<Bitmap> GetBitmap(HBITMAP h) { return Get<Bitmap>(h, Kind::Bitmap); }
inline std::shared_ptr<Region> GetRegion(HRGN h) { return Get<Region>(h, Kind::Region); }

template <class H>
H MakeHandle(std::shared_ptr<Object> obj) {
    return reinterpret_cast<H>(Register(std::move(obj)));
}

std::shared_ptr<Bitmap> NewColorBitmap(int w, int h);
std::shared_ptr<Bitmap> NewMonoBitmap(int w, int h);

constexpr const char* kDefaultFace = "WenQuanYi Micro Hei";

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT ToRect(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
inline COLORREF FromPixel(uint32_t p) { return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p)); }
inline bool SameRgb(uint32_t p, uint32_t q) { return ((p ^ q) & 0x00FFFFFFu) == 0; }
// The monochrome value a colour takes: 1 (white) when nearer white than black.
inline uint8_t MonoOf(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 383 ? 1 : 0; }

// Text needs Qt's font database, which needs a GUI application object; the
// layer makes an offscreen one when the program has not made its own. False
// when the program made an application without a GUI: no text then.
bool EnsureGuiApplication();

// Window DCs draw into the window's back buffer (window_paint.cpp).
HDC GetWindowDC(HWND hwnd);
int ReleaseWindowDC(HWND hwnd, HDC hdc);

}  // namespace platform::gdi_detail
