/*
 * Keeps GDI objects in one table that maps handle values to shared pointers, and implements the
 * calls that make, select, query and delete them. A call looks its handle up under the table's
 * lock and works on the object after the lock is released. A DC holds both the handle and the
 * pointer of what is selected: SelectObject gives the handle back, drawing uses the pointer, so a
 * deleted object lives on while a DC has it selected. Stock objects are made on first use and stay
 * in the table for good.
 */
#include "platform/gdi/dc.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"

namespace platform {
namespace gdi_detail {
namespace {

// Handle values count up from here and are never reused.
struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t next = 0x10000;
    size_t live = 0;  // excluding stock objects
};

Table& TheTable() {
    static Table* table = new Table;  // outlives every static that may still hold handles
    return *table;
}

// Bitmaps beyond this many pixels are refused rather than allocated.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// The product is taken in 64 bits because 65536 x 65536, for one, does not fit in 32. 8192 x 8192
// is exactly the limit and is accepted.
bool SizeOk(int w, int h) { return w > 0 && h > 0 && int64_t{w} * h <= kMaxPixels; }

}  // namespace

uintptr_t Register(std::shared_ptr<Object> obj) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    const uintptr_t id = t.next;
    t.next += 4;
    // stock has to be set before registering, since Unregister does not lower the count for such
    // objects. The flag is read before obj is moved from.
    if (!obj->stock) ++t.live;
    t.objects.emplace(id, std::move(obj));
    return id;
}

// A handle of another kind counts as unknown, so a caller can cast the result to the type that
// belongs to kind.
std::shared_ptr<Object> Lookup(const void* handle, Kind kind) {
    if (!handle) return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end() || it->second->kind != kind) return nullptr;
    return it->second;
}

static std::shared_ptr<Object> LookupAny(const void* handle) {
    if (!handle) return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Unregister(const void* handle) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Deleting a stock object reports success and leaves it in the table.
    if (it->second->stock) return true;
    --t.live;
    t.objects.erase(it);
    return true;
}

std::shared_ptr<Bitmap> NewColorBitmap(int w, int h) {
    if (!SizeOk(w, h)) return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    bmp->image = QImage(w, h, QImage::Format_RGB32);
    if (bmp->image.isNull()) return nullptr;
    // A new QImage has undefined pixels. Zeroing makes it black, with 0 in the fourth byte as
    // well.
    std::memset(bmp->image.bits(), 0, static_cast<size_t>(bmp->image.sizeInBytes()));
    bmp->width = w;
    bmp->height = h;
    return bmp;
}

std::shared_ptr<Bitmap> NewMonoBitmap(int w, int h) {
    if (!SizeOk(w, h)) return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    bmp->mono = true;
    bmp->width = w;
    bmp->height = h;
    // One element per pixel, not packed bits; CreateBitmap unpacks its input into this form.
    bmp->bits.assign(static_cast<size_t>(w) * h, 0);
    return bmp;
}

// The result is in bitmap coordinates, so a caller adds the viewport origin to its point first, as
// SetPixel does. Without a bitmap the region is empty and nothing can be drawn.
QRegion DC::Drawable() const {
    if (!bitmap) return QRegion();
    QRegion r(0, 0, bitmap->width, bitmap->height);
    return clip ? r.intersected(*clip) : r;
}

bool EnsureGuiApplication() {
    // Qt allows one application object at a time, so where a plain QCoreApplication exists no GUI
    // one can be added and the answer is false.
    if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // Drawing happens in memory; without a window system the offscreen
    // platform gives Qt its fonts.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps references to argc and argv, so they must last as long as it does.
    static int argc = 1;
    static char name[] = "orvo";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

}  // namespace gdi_detail

using namespace gdi_detail;

namespace {

struct Stock {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    HBITMAP default_bitmap = nullptr;
};

template <class T>
std::shared_ptr<T> MakeStock() {
    auto obj = std::make_shared<T>();
    obj->stock = true;
    return obj;
}

HGDIOBJ StockBrush(COLORREF c, bool null) {
    auto b = MakeStock<Brush>();
    b->color = c;
    b->null = null;
    return MakeHandle<HBRUSH>(b);
}

HGDIOBJ StockPen(COLORREF c, bool null) {
    auto p = MakeStock<Pen>();
    p->color = c;
    p->null = null;
    return MakeHandle<HPEN>(p);
}

HGDIOBJ StockFont(LONG height, LONG weight) {
    LOGFONTW record;
    record.lfHeight = height;
    record.lfWeight = weight;
    const QString face = QString::fromLatin1(kDefaultFace);
    face.toWCharArray(record.lfFaceName);  // far shorter than the array
    auto font = NewFont(record);
    font->stock = true;
    return MakeHandle<HFONT>(font);
}

Stock& TheStock() {
    // Made once and never freed. Slots not filled here stay null, and GetStockObject returns that
    // null for them.
    static Stock* stock = [] {
        auto* s = new Stock;
        s->objects[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255), false);
        s->objects[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192), false);
        s->objects[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128), false);
        s->objects[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64), false);
        s->objects[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0), false);
        s->objects[NULL_BRUSH] = StockBrush(0, true);
        s->objects[WHITE_PEN] = StockPen(RGB(255, 255, 255), false);
        s->objects[BLACK_PEN] = StockPen(RGB(0, 0, 0), false);
        s->objects[NULL_PEN] = StockPen(0, true);
        s->objects[DEFAULT_GUI_FONT] = StockFont(-12, FW_NORMAL);
        s->objects[SYSTEM_FONT] = StockFont(-16, FW_BOLD);
        // This bitmap is not in objects, so GetStockObject cannot give it out. Callers meet it as
        // what SelectObject returns when the first bitmap goes into a memory DC.
        auto bmp = NewMonoBitmap(1, 1);
        bmp->stock = true;
        s->default_bitmap = MakeHandle<HBITMAP>(bmp);
        return s;
    }();
    return *stock;
}

}  // namespace

HDC GetDC(HWND hwnd) {
    if (hwnd) return gdi_detail::GetWindowDC(hwnd);
    auto dc = std::make_shared<DC>();
    dc->screen = true;
    return MakeHandle<HDC>(dc);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    if (hwnd) return gdi_detail::ReleaseWindowDC(hwnd, hdc);
    auto dc = GetDC(hdc);
    if (!dc || !dc->screen) return 0;
    return Unregister(hdc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !GetDC(hdc)) return nullptr;
    Stock& s = TheStock();
    auto dc = std::make_shared<DC>();
    // A new DC has just this one monochrome pixel to draw on, so a bitmap of the wanted size has
    // to be selected first. Nothing is taken over from hdc, which is only checked for validity.
    dc->bitmap_handle = s.default_bitmap;
    dc->bitmap = GetBitmap(s.default_bitmap);
    dc->font_handle = static_cast<HFONT>(s.objects[DEFAULT_GUI_FONT]);
    dc->font = Get<Font>(dc->font_handle, Kind::Font);
    dc->brush_handle = static_cast<HBRUSH>(s.objects[WHITE_BRUSH]);
    dc->brush = Get<Brush>(dc->brush_handle, Kind::Brush);
    dc->pen_handle = static_cast<HPEN>(s.objects[BLACK_PEN]);
    dc->pen = Get<Pen>(dc->pen_handle, Kind::Pen);
    return MakeHandle<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc || dc->screen) return FALSE;
    return Unregister(hdc) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (hdc && !GetDC(hdc)) return nullptr;
    auto bmp = NewColorBitmap(width, height);
    return bmp ? MakeHandle<HBITMAP>(bmp) : nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    if (planes != 1) return nullptr;
    if (bits_per_pixel == 1) {
        auto bmp = NewMonoBitmap(width, height);
        if (!bmp) return nullptr;
        if (bits) {
            const auto* p = static_cast<const uint8_t*>(bits);
            // Source rows are padded to 16 bits, with the leftmost pixel in the highest bit. At
            // width 17 a row takes (17 + 15) / 16 * 2 = 4 bytes, and x = 9 is bit 6 of byte 1.
            const int stride = (width + 15) / 16 * 2;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    bmp->SetMono(x, y, (p[y * stride + x / 8] >> (7 - x % 8)) & 1);
        }
        return MakeHandle<HBITMAP>(bmp);
    }
    if (bits_per_pixel == 32) {
        auto bmp = NewColorBitmap(width, height);
        if (!bmp) return nullptr;
        if (bits) {
            const auto* p = static_cast<const uint32_t*>(bits);
            for (int y = 0; y < height; ++y)
                std::memcpy(bmp->Row(y), p + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
        }
        return MakeHandle<HBITMAP>(bmp);
    }
    return nullptr;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
    if (bits) *bits = nullptr;
    if ((hdc && !GetDC(hdc)) || !info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only top-down pictures (negative height) are taken, so that the first row in memory is the
    // top one, as in QImage.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 || h.biHeight >= 0) return nullptr;
    // The height is widened before it is negated because the most negative 32-bit value has no
    // positive counterpart. A height beyond the limit becomes 0, which NewColorBitmap refuses.
    auto bmp = NewColorBitmap(h.biWidth, -int64_t{h.biHeight} > kMaxPixels ? 0 : -h.biHeight);
    if (!bmp) return nullptr;
    // The caller writes straight into the image through this pointer, so the image's memory must
    // not be replaced while the bitmap is in use.
    if (bits) *bits = bmp->image.bits();
    return MakeHandle<HBITMAP>(bmp);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<Brush>();
    // Only the low three bytes are colour: 0x010000FF is stored as 0x000000FF.
    b->color = color & 0x00FFFFFF;
    return MakeHandle<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto source = GetBitmap(bitmap);
    if (!source) return nullptr;
    // The brush gets pixels of its own, so drawing on the source or deleting it later does not
    // change the pattern. image.copy() is a deep copy; plain assignment would share memory that a
    // CreateDIBSection caller writes to through a raw pointer.
    auto copy = std::make_shared<Bitmap>();
    copy->width = source->width;
    copy->height = source->height;
    copy->mono = source->mono;
    copy->bits = source->bits;
    copy->image = source->image.copy();
    auto b = std::make_shared<Brush>();
    b->pattern = std::move(copy);
    return MakeHandle<HBRUSH>(b);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL) return nullptr;
    auto p = std::make_shared<Pen>();
    p->null = style == PS_NULL;
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFF;
    return MakeHandle<HPEN>(p);
}

HGDIOBJ GetStockObject(int which) {
    if (which < 0 || which > DEFAULT_GUI_FONT) return nullptr;
    return TheStock().objects[which];
}

// Returns the handle selected before, which callers keep to put back later, as MemoryCanvas does.
// Handle and pointer change together. If the old object has been deleted meanwhile, selecting its
// handle again fails and changes nothing.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    auto dc = GetDC(hdc);
    auto o = LookupAny(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case Kind::Bitmap:
        if (dc->screen) return nullptr;
        old = dc->bitmap_handle;
        dc->bitmap = std::static_pointer_cast<Bitmap>(o);
        dc->bitmap_handle = static_cast<HBITMAP>(obj);
        return old;
    case Kind::Font:
        old = dc->font_handle;
        dc->font = std::static_pointer_cast<Font>(o);
        dc->font_handle = static_cast<HFONT>(obj);
        return old;
    case Kind::Brush:
        old = dc->brush_handle;
        dc->brush = std::static_pointer_cast<Brush>(o);
        dc->brush_handle = static_cast<HBRUSH>(obj);
        return old;
    case Kind::Pen:
        old = dc->pen_handle;
        dc->pen = std::static_pointer_cast<Pen>(o);
        dc->pen_handle = static_cast<HPEN>(obj);
        return old;
    case Kind::Region: {
        // A region sets the clip, and the result is a shape code, not a handle to select back: no
        // rectangles give NULLREGION, one SIMPLEREGION, more COMPLEXREGION.
        dc->clip = std::static_pointer_cast<Region>(o)->rgn;
        const int n = dc->clip->rectCount();
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION));
    }
    case Kind::DC:
        return nullptr;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
    auto o = LookupAny(obj);
    if (!o || o->kind == Kind::DC) return FALSE;
    return Unregister(obj) ? TRUE : FALSE;
}

namespace {

// A null out asks for the size needed. A buffer that is too small gives 0 with nothing written,
// and a larger one gets only the record's bytes.
template <class Record>
int CopyRecord(const Record& record, int size, void* out) {
    if (!out) return sizeof record;
    if (size < static_cast<int>(sizeof record)) return 0;
    std::memcpy(out, &record, sizeof record);
    return sizeof record;
}

BITMAP RecordOf(const Bitmap& bmp) {
    BITMAP b;
    b.bmWidth = bmp.width;
    b.bmHeight = bmp.height;
    b.bmBitsPixel = bmp.mono ? 1 : 32;
    // This is the packed row width that CreateBitmap reads, not the storage used here: 17
    // monochrome pixels give 4 bytes, 17 colour pixels 68.
    b.bmWidthBytes = bmp.mono ? (bmp.width + 15) / 16 * 2 : bmp.width * 4;
    return b;
}

}  // namespace

int GetObjectW(HGDIOBJ obj, int size, void* out) {
    auto o = LookupAny(obj);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Bitmap: return CopyRecord(RecordOf(static_cast<Bitmap&>(*o)), size, out);
    case Kind::Font: return CopyRecord(static_cast<Font&>(*o).record, size, out);
    default: return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF old = dc->text_color;
    dc->text_color = color & 0x00FFFFFF;
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->text_color : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF old = dc->bk_color;
    dc->bk_color = color & 0x00FFFFFF;
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->bk_color : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}
int GetBkMode(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->bk_mode : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    // The accepted modes are a range of numbers; 0 reports a bad DC or mode, and the current mode
    // then stays.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int old = dc->stretch_mode;
    dc->stretch_mode = mode;
    return old;
}
int GetStretchBltMode(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->stretch_mode : 0;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (old) *old = POINT{dc->origin_x, dc->origin_y};
    dc->origin_x = x;
    dc->origin_y = y;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    auto dc = GetDC(hdc);
    if (!dc || !out) return FALSE;
    *out = POINT{dc->origin_x, dc->origin_y};
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    // old gets the origin before the shift: from (10, 5), an offset of (3, -2) writes (10, 5) to
    // old and leaves (13, 3).
    if (old) *old = POINT{dc->origin_x, dc->origin_y};
    dc->origin_x += dx;
    dc->origin_y += dy;
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->bitmap) return CLR_INVALID;
    const Bitmap& b = *dc->bitmap;
    // From here on x and y are bitmap coordinates: with origin (10, 5), the point (-3, 0) reads
    // pixel (7, 5). The clip region is not consulted, in contrast to SetPixel.
    x += dc->origin_x;
    y += dc->origin_y;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
    if (b.mono) return b.MonoAt(x, y) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return FromPixel(b.Row(y)[x]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->bitmap) return CLR_INVALID;
    Bitmap& b = *dc->bitmap;
    x += dc->origin_x;
    y += dc->origin_y;
    // Drawable lies within the bitmap, so this one test also keeps the row and column accesses
    // below in range.
    if (!dc->Drawable().contains(QPoint(x, y))) return CLR_INVALID;
    if (b.mono) {
        b.SetMono(x, y, MonoOf(color));
        return b.MonoAt(x, y) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    b.Row(y)[x] = ToPixel(color);
    return color & 0x00FFFFFF;
}

// DCs count too. An object deleted while still selected is no longer counted, although the DC
// keeps it alive.
size_t GdiLiveObjectCount() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.live;
}

QImage BitmapToQImage(HBITMAP h) {
    auto bmp = GetBitmap(h);
    if (!bmp) return QImage();
    if (!bmp->mono) return bmp->image.copy();
    QImage out(bmp->width, bmp->height, QImage::Format_RGB32);
    for (int y = 0; y < bmp->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < bmp->width; ++x) row[x] = bmp->MonoAt(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return out;
}

// Gives the bitmap's own image, where BitmapToQImage gives a copy, so writes through the pointer
// change the bitmap. A monochrome bitmap keeps its pixels outside the image and gives null.
QImage* BitmapImage(HBITMAP h) {
    auto bmp = GetBitmap(h);
    if (!bmp || bmp->mono) return nullptr;
    return &bmp->image;  // the table keeps the bitmap alive while its handle is valid
}

}  // namespace platform
