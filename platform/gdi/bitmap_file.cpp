#include "platform/gdi/bitmap_file.h"

#include <QFile>
#include <QImageReader>
#include <cstring>
#include <cwchar>
#include <sys/stat.h>

#include "platform/gdi/gdi_internal.h"

namespace platform {

using namespace gdi_detail;

namespace {

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Qt decodes a file cut short as if the missing rows were there; a bitmap
// whose uncompressed pixel rows are not all in the file is refused instead.
bool PixelDataComplete(const QString& file, int64_t file_size) {
    QFile f(file);
    unsigned char h[34];
    if (!f.open(QIODevice::ReadOnly) || f.read(reinterpret_cast<char*>(h), sizeof h) != sizeof h) return false;
    if (h[0] != 'B' || h[1] != 'M') return false;
    const int64_t offset = Le32(h + 10);
    const int64_t header_size = Le32(h + 14);
    if (header_size < 40) return true;  // the old OS/2 header: left to the decoder
    const int64_t width = static_cast<int32_t>(Le32(h + 18));
    const int64_t height = static_cast<int32_t>(Le32(h + 22));
    const int64_t bpp = h[28] | h[29] << 8;
    const uint32_t compression = Le32(h + 30);
    if (compression != 0 && compression != 3 && compression != 6) return true;  // RLE and others
    if (width <= 0 || height == 0 || bpp == 0) return false;
    const int64_t stride = (width * bpp + 31) / 32 * 4;  // below 2^46: no overflow
    // Rows times stride can pass 64 bits: compare by division instead.
    if (offset < 0 || offset > file_size) return false;
    return (height < 0 ? -height : height) <= (file_size - offset) / stride;
}

}  // namespace

HBITMAP LoadImageW(void* instance, const wchar_t* path, UINT type, int cx, int cy, UINT flags) {
    if (instance || !path || type != IMAGE_BITMAP || cx != 0 || cy != 0 || !(flags & LR_LOADFROMFILE)) return nullptr;
    const QString file = QString::fromWCharArray(path, static_cast<qsizetype>(std::wcslen(path)));
    // A theme may name anything; a FIFO or a device would hang or never end.
    struct stat st;
    if (::stat(file.toUtf8().constData(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;

    if (!PixelDataComplete(file, st.st_size)) return nullptr;

    QImageReader reader(file, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage img = reader.read();  // the reader refuses images beyond its allocation limit
    if (img.isNull()) return nullptr;
    const QSize size = img.size();
    auto bmp = NewColorBitmap(size.width(), size.height());
    if (!bmp) return nullptr;
    // Keep straight (not premultiplied) alpha in the 4th byte; images without
    // alpha come out opaque.
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(bmp->Row(y), img.constScanLine(y), static_cast<size_t>(size.width()) * 4);
    return MakeHandle<HBITMAP>(bmp);
}

}  // namespace platform
