/*
 * Turns logical font records into Qt fonts and uses them to measure and draw text on a DC's
 * bitmap. A record is copied into a font object behind a handle, and a QFont is built from it
 * afresh at each use, so the shared antialiasing switch affects later drawing with existing fonts
 * too. Drawing goes through one routine that prepares the string, measures it, and then either
 * reports the size or paints inside the clip; plain text output calls it with a zero-size
 * rectangle and clipping to that rectangle turned off. Measuring needs a GUI application, so the
 * measuring and drawing entry points ensure one first.
 */
#include "platform/gdi/text.h"

#include <QFontMetrics>
#include <atomic>
#include <QPainter>
#include <algorithm>
#include <cwchar>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"

namespace platform {

using namespace gdi_detail;

namespace {
// Atomic so that one thread may switch it while another builds a font.
std::atomic<bool> g_text_antialiasing{true};
}  // namespace

void SetTextAntialiasing(bool on) { g_text_antialiasing = on; }

QFont gdi_detail::Font::ToQFont() const {
    QFont f(family.isEmpty() ? QString::fromLatin1(kDefaultFace) : family);
    f.setStyleHint(QFont::SansSerif,
                   g_text_antialiasing ? QFont::PreferDefault : QFont::StyleStrategy(QFont::NoAntialias));
    // FW_DONTCARE is 0 and becomes normal weight; other values are held to Qt's range of 1 to
    // 1000, so 1200 becomes 1000.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight == FW_DONTCARE ? FW_NORMAL : weight, 1, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strike_out);
    f.setPixelSize(std::max(1, pixel_height));
    // Only a positive record height sets this. The search starts at the cell height itself and
    // steps down one pixel at a time, ending at 1 even if that line is still too tall. A height of
    // 20 may thus give a smaller character size, while -20 gives exactly 20.
    if (cell_height) {
        // A cell height: the largest character size whose line fits in it.
        while (f.pixelSize() > 1 && QFontMetrics(f).height() > pixel_height) f.setPixelSize(f.pixelSize() - 1);
    }
    return f;
}

std::optional<QFont> FontToQFont(HFONT font) {
    // The lookup asks for the font kind, and a handle that yields no font gives nullopt rather
    // than a default font.
    const std::shared_ptr<Font> object = Get<Font>(font, Kind::Font);
    if (!object) return std::nullopt;
    return object->ToQFont();
}

std::shared_ptr<gdi_detail::Font> gdi_detail::NewFont(const LOGFONTW& record) {
    auto font = std::make_shared<Font>();
    font->record = record;
    // The face may fill its array without a terminator: it is cut to leave
    // room for one, and nothing past the array is read.
    wchar_t* face = font->record.lfFaceName;
    // The search leaves out the last element. If no terminator is found before it, the length is
    // LF_FACESIZE - 1 and the write below replaces that last element.
    const size_t face_length = std::find(face, face + LF_FACESIZE - 1, L'\0') - face;
    face[face_length] = L'\0';
    font->family = QString::fromWCharArray(face, static_cast<qsizetype>(face_length));
    // Widened to 64 bits because negating the smallest 32-bit height would overflow. The sign
    // picks the meaning: negative is a character height, positive a cell height, and both are
    // capped at 1000. Zero leaves the font object's initial height.
    const int64_t height = record.lfHeight;
    if (height < 0) {
        font->pixel_height = static_cast<int>(std::min<int64_t>(-height, 1000));
    } else if (height > 0) {
        font->pixel_height = static_cast<int>(std::min<int64_t>(height, 1000));
        font->cell_height = true;
    }
    font->weight = record.lfWeight;
    font->italic = record.lfItalic != 0;
    font->underline = record.lfUnderline != 0;
    font->strike_out = record.lfStrikeOut != 0;
    return font;
}

HFONT CreateFontIndirectW(const LOGFONTW* record) {
    return record ? MakeHandle<HFONT>(NewFont(*record)) : nullptr;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, const wchar_t* face) {
    LOGFONTW record;
    record.lfHeight = height;
    record.lfWidth = width;
    record.lfEscapement = escapement;
    record.lfOrientation = orientation;
    record.lfWeight = weight;
    record.lfItalic = static_cast<BYTE>(italic);
    record.lfUnderline = static_cast<BYTE>(underline);
    record.lfStrikeOut = static_cast<BYTE>(strike_out);
    record.lfCharSet = static_cast<BYTE>(charset);
    record.lfOutPrecision = static_cast<BYTE>(out_precision);
    record.lfClipPrecision = static_cast<BYTE>(clip_precision);
    record.lfQuality = static_cast<BYTE>(quality);
    record.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    // A terminated face of any length: copied up to the record's size.
    if (face) std::wcsncpy(record.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&record);
}

namespace {

QString TextOf(const wchar_t* text, int count) {
    // A negative count means the text is terminated; otherwise exactly that many characters are
    // read and no terminator is needed.
    const size_t n = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
    return QString::fromWCharArray(text, static_cast<qsizetype>(n));
}

// The text as shown without its prefix marks: "&&" is "&", a lone "&" vanishes.
QString StripPrefixes(const QString& s) {
    // The second "&" of a pair is skipped along with the first, so pairs are taken left to right:
    // "A&&B &C" gives "A&B C", and "&&&D" gives "&D". A lone "&" at the end also disappears.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// Qt spells "&" as "&&" when it shows mnemonics.
QString EscapePrefixes(const QString& s) {
    QString out = s;
    out.replace(u'&', QStringLiteral("&&"));
    return out;
}

}  // namespace

// Two strings are carried: one without prefix marks, for measuring against the width and cutting,
// and one in Qt's mnemonic spelling, for layout and painting. The return value is a text height,
// and 0 means failure or nothing to show.
int DrawTextW(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format) {
    auto dc = GetDC(hdc);
    if (!dc || !text || !rect || !dc->font || !EnsureGuiApplication()) return 0;
    const QFont font = dc->font->ToQFont();
    const QFontMetrics fm(font);
    const bool single = format & DT_SINGLELINE;
    const bool prefixes = !(format & DT_NOPREFIX);
    const QString raw = TextOf(text, count);
    QString shown = prefixes ? StripPrefixes(raw) : raw;
    const QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);

    // Clipping is ours (the clip region and DT_NOCLIP), never Qt's.
    int flags = Qt::TextDontClip;
    flags |= format & DT_CENTER ? Qt::AlignHCenter : format & DT_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    if (single) {
        flags |= format & DT_VCENTER ? Qt::AlignVCenter : format & DT_BOTTOM ? Qt::AlignBottom : Qt::AlignTop;
        // Line breaks become spaces before the text is split below, so a single-line text stays
        // one line for the ellipsis step.
        shown.replace(u'\n', u' ');
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    }

    // With an ellipsis every line is cut to the rectangle's width.
    bool elided = false;
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        QStringList lines = shown.split(u'\n');
        for (QString& line : lines) {
            // Widths are compared without the prefix marks, which take no space on screen. A
            // reversed rectangle has a negative width, which is raised to 0 before the cut.
            if (fm.horizontalAdvance(line) > box.width()) {
                line = fm.elidedText(line, Qt::ElideRight, std::max(0, box.width()));
                elided = true;
            }
        }
        shown = lines.join(u'\n');
    }
    // The prefix underline is shown only on text that was not cut.
    QString drawn = shown;
    // Starting again from the raw text brings back its marks, so the line break replacement has to
    // be repeated here.
    if (prefixes && !elided && raw.contains(u'&')) {
        drawn = single ? QString(raw).replace(u'\n', u' ') : raw;
        flags |= Qt::TextShowMnemonic;
    } else if (prefixes) {
        // The marks are already gone at this point, so a remaining "&" is real text. Doubling it
        // keeps Qt from reading it as a mnemonic.
        drawn = EscapePrefixes(shown);
        flags |= Qt::TextShowMnemonic;
    }

    const QRect extent = fm.boundingRect(box, flags, drawn);
    // Left and top stay fixed and only the far edges move. This comes before the bitmap check, so
    // a DC without a bitmap can still measure.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + extent.width();
        rect->bottom = rect->top + extent.height();
        return extent.height();
    }
    // For centred or bottom text the height runs from the top of the rectangle to the end of the
    // text. QRect's bottom is inclusive, hence the + 1: with a box top of 10 and a 16-pixel line
    // starting at 22, bottom is 37 and the result is 28.
    const int height = (flags & (Qt::AlignVCenter | Qt::AlignBottom)) ? extent.bottom() + 1 - box.top() : extent.height();
    if (!dc->bitmap || dc->bitmap->mono) return height;

    QRegion clip = dc->Drawable();
    // The rectangle is logical and the drawable region is in device coordinates, so the rectangle
    // is moved by the origin before they are intersected.
    if (!(format & DT_NOCLIP)) clip = clip.intersected(box.translated(dc->origin_x, dc->origin_y));
    if (clip.isEmpty()) return height;
    QPainter p(&dc->bitmap->image);
    // Must come before the translation: the painter reads a clip in its current coordinates, and
    // this one is already in device coordinates, so setting it later would shift it by the origin
    // twice.
    p.setClipRegion(clip);
    p.translate(dc->origin_x, dc->origin_y);
    // The background covers the measured extent of the text, not the whole rectangle, and is
    // painted first so that the glyphs lie on top.
    if (dc->bk_mode == OPAQUE)
        p.fillRect(extent, QColor(GetRValue(dc->bk_color), GetGValue(dc->bk_color), GetBValue(dc->bk_color)));
    p.setFont(font);
    p.setPen(QColor(GetRValue(dc->text_color), GetGValue(dc->text_color), GetBValue(dc->text_color)));
    p.drawText(box, flags, drawn);
    return height;
}

BOOL TextOutW(HDC hdc, int x, int y, const wchar_t* text, int count) {
    // Unlike DrawTextW, a negative count is an error here and does not mean terminated text.
    if (!GetDC(hdc) || !text || count < 0) return FALSE;
    if (count == 0) return TRUE;
    // The text's cell starts at (x, y); only the DC's clip cuts it.
    RECT at{x, y, x, y};
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
    // Line breaks come out as spaces and "&" is shown as written, because of the flags above. A
    // zero height, as when the DC has no font, becomes FALSE.
    return DrawTextW(hdc, text, count, &at, format) > 0 ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32W(HDC hdc, const wchar_t* text, int count, SIZE* size) {
    auto dc = GetDC(hdc);
    if (!dc || !text || !size || !dc->font || count < 0 || !EnsureGuiApplication()) return FALSE;
    const QFontMetrics fm(dc->font->ToQFont());
    const QString s = TextOf(text, count);
    // The string is measured as one line with "&" counted as an ordinary character. The height is
    // the font's line height whatever the text, so a count of 0 still gives a nonzero height with
    // zero width.
    size->cx = fm.horizontalAdvance(s);
    size->cy = fm.height();
    return TRUE;
}

}  // namespace platform
