// orvo-skin-render: loads a theme and renders chosen areas side by side into
// a PNG, each stretched, as a nine-grid and colour-keyed (and with --region
// the window region cut from it), printing the areas and colours it found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/qt_bridge.h"
#include "skin/draw_routines.h"
#include "skin/region_routines.h"
#include "skin/theme_loader.h"

using namespace platform;
using namespace Skin;

namespace {

// One --part argument. ParsePart fills it and keeps both sizes within 1 to 4096; the three ids are
// passed on as typed.
struct PartRequest {
    int owner = 0, part = 0, state = 0;
    int width = 0, height = 0;
};

// Returns 2 so that main can return the call directly; a theme, style or output file that fails
// gives 1 instead.
int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-skin-render THEME.conf OUT.png [--style NAME] [--region]\n"
                 "                        [--part CLASS:PART:STATE WIDTH HEIGHT]...\n");
    return 2;
}

bool ParsePart(const char* spec, const char* w, const char* h, PartRequest* out) {
    char tail = 0;
    // The extra %c catches anything after the third number: "1:2:3" converts three items and
    // passes, "1:2:3x" converts four and is refused.
    if (std::sscanf(spec, "%d:%d:%d%c", &out->owner, &out->part, &out->state, &tail) != 3) return false;
    out->width = std::atoi(w);
    out->height = std::atoi(h);
    // atoi gives 0 for text that does not start with a number, so the lower bound also turns away
    // a missing or misplaced size.
    return out->width > 0 && out->height > 0 && out->width <= 4096 && out->height <= 4096;
}

// The owner, part, state and prop a key was made from, as far as they fit.
std::string DescribeKey(SkinKey key) {
    char buf[96];
    // The owner takes the top 6 bits, the part the next 6, the state 4 and the prop the low 16.
    // For example 0x04230005 reads as owner 1, part 2, state 3, prop 5.
    std::snprintf(buf, sizeof buf, "key 0x%08X (owner %u, part %u, state %u, prop %u)", key, key >> 26,
                  key >> 20 & 0x3F, key >> 16 & 0xF, key & 0xFFFF);
    return buf;
}

void PrintStyle(const std::string& name, const StyleTable& table) {
    std::printf("style \"%s\": %zu entries\n", name.c_str(), table.size());
}

void PrintPart(const StyleTable& table, const PartRequest& p) {
    const SkinKey key = MakeSkinKey(p.owner, p.part, p.state);
    std::printf("part %d:%d:%d  %s\n", p.owner, p.part, p.state, DescribeKey(key).c_str());
    if (const AreaRecord* a = FindArea(table, key)) {
        std::printf("  area rc=(%d,%d,%d,%d) steps left %d right %d top %d bottom %d\n", a->rc.left, a->rc.top,
                    a->rc.right, a->rc.bottom, a->step_left, a->step_right, a->step_top, a->step_bottom);
    } else {
        std::printf("  no area\n");
    }
    // Colours of the same owner, part and state, whatever their property.
    for (const auto& [k, v] : table) {
        // The mask drops the prop from k, so key must have its low 16 bits clear to match
        // anything. With key 0x04230000 the entry 0x04230005 matches and prints as prop 5. Entries
        // that hold something other than a colour are skipped, which keeps std::get from throwing.
        if ((k & 0xFFFF0000u) != key || !std::holds_alternative<COLORREF>(v)) continue;
        const COLORREF c = std::get<COLORREF>(v);
        std::printf("  colour prop %u = 0x%08X (red %u, green %u, blue %u)\n", k & 0xFFFF, c, GetRValue(c),
                    GetGValue(c), GetBValue(c));
    }
}

// The right and bottom edges are exclusive, as FillRect has them, so neighbouring fills can share
// an edge value without overlapping.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// Grey and white squares, so that what a colour-keyed draw leaves shows.
void Checker(HDC dc, int x, int y, int w, int h) {
    // Squares are 8 pixels and the last one in a row or column is cut to fit: a width of 20 gives
    // 8, 8 and 4. Since cx and cy are multiples of 8, their sum over 8 is column plus row, and odd
    // sums are grey.
    for (int cy = 0; cy < h; cy += 8)
        for (int cx = 0; cx < w; cx += 8)
            Fill(dc, x + cx, y + cy, x + std::min(cx + 8, w), y + std::min(cy + 8, h),
                 ((cx + cy) / 8) % 2 ? RGB(204, 204, 204) : RGB(255, 255, 255));
}

void Label(HDC dc, int x, int y, int w, const std::string& text) {
    // Widens byte by byte, which holds for ASCII only; the callers pass digits, colons and fixed
    // English words.
    std::wstring wide(text.begin(), text.end());
    RECT rc{x, y, x + w, y + 16};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, wide.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

}  // namespace

// Works in the order parse, load, list, measure, draw, save. The output size must be known before
// the canvas is made, so the parts are gone through twice. Without any --part the theme is still
// listed and an empty 8 by 96 image is written (8 by 120 with --region).
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const char* theme_path = argv[1];
    const char* out_path = argv[2];
    std::string style_name = "default";
    bool with_region = false;
    std::vector<PartRequest> parts;
    for (int i = 3; i < argc; ++i) {
        // An option that lacks its values fails the i + 1 or i + 3 test, matches no other branch
        // and so ends in Usage.
        if (!std::strcmp(argv[i], "--style") && i + 1 < argc) {
            style_name = argv[++i];
        } else if (!std::strcmp(argv[i], "--region")) {
            with_region = true;
        } else if (!std::strcmp(argv[i], "--part") && i + 3 < argc) {
            PartRequest p;
            if (!ParsePart(argv[i + 1], argv[i + 2], argv[i + 3], &p)) return Usage();
            parts.push_back(p);
            i += 3;
        } else {
            return Usage();
        }
    }

    ThemeData theme;
    if (!LoadThemeFile(theme, theme_path)) {
        std::fprintf(stderr, "orvo-skin-render: %s: the theme or its bitmap could not be loaded\n", theme_path);
        return 1;
    }
    std::printf("theme %s\nbitmap \"%s\" %dx%d, transparent colour 0x%08X\n", theme_path, theme.image_file.c_str(),
                theme.cache->size().cx, theme.cache->size().cy, theme.transcolor);
    for (const auto& [name, table] : theme.styles) PrintStyle(name, *table);
    for (const auto& [id, controls] : theme.layouts) std::printf("window %d: %zu controls\n", id, controls.size());
    // Looked up after the listing, so a mistyped style name still leaves the available names on
    // stdout.
    auto style = theme.styles.find(style_name);
    if (style == theme.styles.end()) {
        std::fprintf(stderr, "orvo-skin-render: no style \"%s\"\n", style_name.c_str());
        return 1;
    }
    const StyleTable& table = *style->second;

    // One column per part: stretched, nine-grid, colour-keyed (and region).
    const int kGap = 8, kLabel = 16;
    const int rows = with_region ? 4 : 3;
    int width = kGap, tallest = 0;
    for (const PartRequest& p : parts) {
        // A column is at least 96 wide to leave room for its labels; the part itself keeps its own
        // width. The drawing loop must advance x by the same amount.
        width += std::max(p.width, 96) + kGap;
        tallest = std::max(tallest, p.height);
    }
    // One 100 by 40 part without --region gives a pitch of 40 + 16 + 8 = 64, a height of 16 + 3 *
    // 64 + 8 = 216 and a width of 8 + 100 + 8 = 116.
    const int pitch = tallest + kLabel + kGap;  // rows line up across columns
    const int height = kLabel + rows * pitch + kGap;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(dc, std::max(width, 1), std::max(height, 1));
    HGDIOBJ saved = SelectObject(dc, canvas);
    Fill(dc, 0, 0, width, height, RGB(240, 240, 240));

    int x = kGap;
    for (const PartRequest& p : parts) {
        PrintPart(table, p);
        char title[48];
        std::snprintf(title, sizeof title, "%d:%d:%d", p.owner, p.part, p.state);
        Label(dc, x, 0, std::max(p.width, 96), title);
        const AreaRecord* area = FindArea(table, MakeSkinKey(p.owner, p.part, p.state));
        static const char* kRows[] = {"stretched", "nine-grid", "colour-keyed", "region"};
        for (int r = 0; r < rows; ++r) {
            const int y = kLabel + r * pitch;
            Label(dc, x, y, std::max(p.width, 96), kRows[r]);
            Checker(dc, x, y + kLabel, p.width, p.height);
            // A part the style lacks still gets its labels and checkered squares, so the columns
            // stay aligned and the gap is visible.
            if (!area) continue;
            const int ty = y + kLabel;
            if (r == 0) {
                // The steps are cleared on a copy, because the record in the table is needed
                // unchanged for the nine-grid rows.
                AreaRecord plain = *area;
                plain.step_left = plain.step_right = plain.step_top = plain.step_bottom = 0;
                DrawPartGrid(dc, *theme.cache, plain, x, ty, p.width, p.height, SRCCOPY);
            } else if (r == 1) {
                DrawPartGrid(dc, *theme.cache, *area, x, ty, p.width, p.height, SRCCOPY);
            } else if (r == 2) {
                DrawPartTransparentGrid(dc, *theme.cache, *area, x, ty, p.width, p.height);
            } else {
                HRGN cut = BitmapToRegion(theme.cache->bitmap(), theme.transcolor, 0, &area->rc);
                HRGN sized = cut ? StretchRegion(cut, p.width, p.height) : nullptr;
                if (sized) {
                    RECT box;
                    // Measured before the region is moved; the box encloses the region, so it can
                    // be smaller than the requested size.
                    GetRgnBox(sized, &box);
                    std::printf("  region %dx%d stretched to %dx%d\n", area->rc.right - area->rc.left,
                                area->rc.bottom - area->rc.top, box.right - box.left, box.bottom - box.top);
                    // The region is moved to this cell and used as the clip, so the plain fill
                    // below shows its shape.
                    OffsetRgn(sized, x, ty);
                    SelectClipRgn(dc, sized);
                    Fill(dc, x, ty, x + p.width, ty + p.height, RGB(40, 90, 160));
                    // The clip must be lifted again, or the labels and parts of the next column
                    // would be cut off. SelectClipRgn works on a copy, so the region is still ours
                    // to delete.
                    SelectClipRgn(dc, nullptr);
                }
                if (cut) DeleteObject(cut);
                if (sized) DeleteObject(sized);
            }
        }
        x += std::max(p.width, 96) + kGap;
    }

    // The result is kept rather than acted on at once, so that the drawing objects are released on
    // failure too.
    const bool saved_ok = BitmapToQImage(canvas).save(QString::fromLocal8Bit(out_path), "PNG");
    // The canvas has to be out of the DC before it is deleted.
    SelectObject(dc, saved);
    DeleteObject(canvas);
    DeleteDC(dc);
    if (!saved_ok) {
        std::fprintf(stderr, "orvo-skin-render: cannot write %s\n", out_path);
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", out_path, width, height);
    return 0;
}
