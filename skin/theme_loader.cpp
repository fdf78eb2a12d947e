/*
 * Turns a theme file into style tables, control lists and a bitmap cache. Expat walks the XML and
 * calls the element handlers, which keep the current style, window, class, part and control in a
 * ThemeParseContext and store each area or colour under a key made from them. A malformed number
 * read through ReadNumber stops the parse and fails the load, while colours, rectangles and
 * control ids are read leniently. The bitmap comes last, since its path and transparent colour are
 * known only after the parse, and its size is then used to cut the areas.
 */
#include "skin/theme_loader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <locale>
#include <sstream>
#include <vector>

#include "platform/file_contents.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/text_encoding.h"
#include "platform/window/input.h"
#include "skin/skin_scheme.h"

namespace Skin {

using platform::COLORREF;
using platform::RECT;

namespace {

// The whole text must be a decimal integer (an optional sign, then digits).
bool StrictInt(const char* text, int32_t* out) {
    if (!text || !*text) return false;
    // from_chars takes a minus sign but no plus, so a plus is skipped by hand; the next test keeps
    // "+-5" from slipping through as -5.
    const char* begin = text[0] == '+' ? text + 1 : text;
    if (begin[0] == '-' && text != begin) return false;
    const char* end = text + std::strlen(text);
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v, 10);
    // Trailing text such as "12px" and values outside 32 bits fail here, and *out keeps what it
    // had.
    if (ec != std::errc() || ptr != end) return false;
    *out = v;
    return true;
}

// A relative image name is resolved against the theme file's folder: "themes/a.xml" with "a.bmp"
// gives "themes/a.bmp". With no slash in the theme path the name is used as it is.
std::string BitmapPath(const std::string& theme_path, const std::string& image_file) {
    if (!image_file.empty() && image_file[0] == '/') return image_file;
    const size_t slash = theme_path.rfind('/');
    return (slash == std::string::npos ? std::string() : theme_path.substr(0, slash + 1)) + image_file;
}

// Cuts every area to the bitmap; areas with nothing left (or turned inside
// out) are dropped, so nothing ever reads outside the bitmap.
void FitAreasToBitmap(ThemeData& theme, platform::SIZE size) {
    for (auto& [name, table] : theme.styles) {
        for (auto it = table->begin(); it != table->end();) {
            // Colours share the table and are passed over. In a bitmap 100 wide, an area from 90
            // to 120 is cut to 90 to 100, and one from 100 to 120 is dropped.
            if (auto* area = std::get_if<AreaRecord>(&it->second)) {
                RECT& rc = area->rc;
                rc.left = std::max(rc.left, 0);
                rc.top = std::max(rc.top, 0);
                rc.right = std::min(rc.right, size.cx);
                rc.bottom = std::min(rc.bottom, size.cy);
                if (rc.right <= rc.left || rc.bottom <= rc.top) {
                    it = table->erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
}

// Makes the table on the first area or colour, so a style element without either leaves no style
// to create a scheme from. Style elements with the same name add to one table.
StyleTable& CurrentTable(ThemeParseContext& ctx) {
    auto& table = ctx.theme.styles[ctx.style];
    if (!table) table = std::make_shared<StyleTable>();
    return *table;
}

void ReadNumber(ThemeParseContext& ctx, const char* value, int32_t* out) {
    if (!StrictInt(value, out) && !ctx.bad_number) {
        // The flag makes the handlers ignore callbacks that expat may still deliver after a stop.
        // The stop cannot be resumed, so XML_Parse reports an error and LoadThemeFile fails.
        ctx.bad_number = true;
        XML_StopParser(ctx.parser, XML_FALSE);
    }
}

}  // namespace

// False only for null or empty text, so the caller's default survives just then; text without
// digits reads as 0. The number is a COLORREF with red in the low byte, so "#FF0000" is blue,
// unlike in HTML.
bool ParseColorValue(const char* text, COLORREF* out) {
    if (!text || !*text) return false;
    int base = 10;
    const char* digits = text;
    if (text[0] == '#') {
        base = 16;
        digits = text + 1;
    } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    const long long v = std::strtoll(digits, nullptr, base);
    *out = static_cast<COLORREF>(static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
    return true;
}

int ParseIntDecOrHex(const char* text) {
    if (!text) return 0;
    std::istringstream in{std::string(text)};
    // The classic locale keeps digit grouping of a global locale from changing how the number
    // reads.
    in.imbue(std::locale::classic());
    int result = 0;
    int v = 0;
    // For "0x1F" this reads the 0 and stops at the x; the second attempt goes back to the 0 and
    // reads 31 as hexadecimal. Plain "12" reaches the end of the text and skips that attempt. The
    // value has to fit an int.
    if (in >> v) result = v;
    if (!in.eof()) {
        // Step back onto the last character read ("0" of "0x...") and try
        // hexadecimal from there; with nothing consumed the step back fails.
        in.clear();
        if (in.unget() && (in >> std::hex >> v)) result = v;
    }
    return result;
}

int ParseAccKey(const char* text) {
    if (!text) return 0;
    int32_t n = 0;
    // "F5" becomes kAccVirtualKey | (VK_F1 + 4). "F" alone, "F13" or "F1x" fall through and mean
    // the character F.
    if (text[0] == 'F' && std::isdigit(static_cast<unsigned char>(text[1])) && StrictInt(text + 1, &n) && n >= 1 &&
        n <= 12)
        return kAccVirtualKey | (platform::VK_F1 + n - 1);
    // Only the first byte counts, and empty text gives 0.
    return static_cast<signed char>(text[0]);
}

bool ParseRectList(const char* text, RECT* out) {
    if (!text) return false;
    std::vector<std::string> pieces(1);
    for (const char* p = text; *p; ++p) {
        if (*p == ',' || *p == ' ')
            pieces.emplace_back();
        else
            pieces.back() += *p;
    }
    // Each comma or space ends a piece, so "1, 2, 3, 4" splits into seven with three empty ones,
    // removed here. With four pieces or fewer the empty ones stay, so "1,,3,4" fails instead of
    // shifting its numbers.
    if (pieces.size() > 4) std::erase_if(pieces, [](const std::string& s) { return s.empty(); });
    if (pieces.size() != 4) return false;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!StrictInt(pieces[i].c_str(), &v[i])) return false;
    *out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

void OnThemeElementStart(void* context, const char* name, const char** attrs) {
    auto& ctx = *static_cast<ThemeParseContext*>(context);
    if (ctx.bad_number) return;
    auto each = [&](auto fn) {
        // Expat passes names and values in turn, ended by a null name.
        for (const char** a = attrs; a && a[0]; a += 2) fn(std::string_view(a[0]), a[1]);
    };
    const std::string_view el(name);
    if (el == "theme") {
        each([&](std::string_view k, const char* v) {
            if (k == "image_file") ctx.theme.image_file = v;
            else if (k == "transcolor") ParseColorValue(v, &ctx.theme.transcolor);
        });
    } else if (el == "style") {
        each([&](std::string_view k, const char* v) {
            if (k == "name") ctx.style = v;
        });
    } else if (el == "layout") {
        ctx.in_layout = true;
    } else if (el == "window") {
        each([&](std::string_view k, const char* v) {
            if (k == "id") ReadNumber(ctx, v, &ctx.window_id);
        });
    } else if (el == "class") {
        each([&](std::string_view k, const char* v) {
            if (k == "id") ReadNumber(ctx, v, &ctx.class_id);
        });
    } else if (el == "part") {
        each([&](std::string_view k, const char* v) {
            if (k == "id") ReadNumber(ctx, v, &ctx.part_id);
        });
    } else if (el == "control") {
        ControlRecord& c = ctx.control;
        // Starts from defaults so that attributes the element leaves out do not carry over from
        // the control before.
        c = ControlRecord{};
        each([&](std::string_view k, const char* v) {
            if (k == "type") c.type = v;
            else if (k == "id") c.id = ParseIntDecOrHex(v);
            else if (k == "style") c.style = static_cast<uint32_t>(ParseIntDecOrHex(v));
            else if (k == "acckey") c.acckey = ParseAccKey(v);
            else if (k == "place") ParseRectList(v, &c.place);
            else if (k == "tip") c.tip = v;
            else if (k == "name") c.name = v;
        });
        // Colours (and, outside a layout, areas) inside the control belong to it.
        ctx.class_id = ctx.window_id;
        ctx.part_id = c.id;
    } else if (el == "area") {
        AreaRecord& a = ctx.area;
        a = AreaRecord{};
        ctx.area_state = -1;
        each([&](std::string_view k, const char* v) {
            int32_t n = 0;
            if (k == "rc") {
                // A malformed list leaves the rectangle empty, and FitAreasToBitmap later drops
                // the area.
                ParseRectList(v, &a.rc);
            } else if (k == "state") {
                ReadNumber(ctx, v, &ctx.area_state);
            } else if (k == "step_left" || k == "step_top" || k == "step_right" || k == "step_bottom") {
                ReadNumber(ctx, v, &n);
                // Keeps the low 16 bits: 70000 would become 4464.
                const auto s = static_cast<int16_t>(n);
                (k == "step_left" ? a.step_left : k == "step_top" ? a.step_top : k == "step_right" ? a.step_right : a.step_bottom) = s;
            }
        });
        if (ctx.bad_number) return;
        // A right step that is missing or 0 takes the left one, so step_left="4" alone gives 4 on
        // both sides. It does not work the other way round. Bottom follows top likewise.
        if (a.step_right == 0 && a.step_left != 0) a.step_right = a.step_left;
        if (a.step_bottom == 0 && a.step_top != 0) a.step_bottom = a.step_top;
        // Class 9, part 2, state 1 gives 0x24210000. An area with no state keeps -1, which fills
        // all the bits above the property: its key is 0xFFFF0000 whatever the owner and part.
        const SkinKey key = ctx.in_layout ? MakeSkinKey(ctx.window_id, ctx.control.id, ctx.area_state)
                                          : MakeSkinKey(ctx.class_id, ctx.part_id, ctx.area_state);
        CurrentTable(ctx)[key] = a;
    } else if (el == "color") {
        int32_t state = -1, prop = 0;
        COLORREF value = 0xFF000000u;
        each([&](std::string_view k, const char* v) {
            if (k == "state") ReadNumber(ctx, v, &state);
            else if (k == "prop") ReadNumber(ctx, v, &prop);
            else if (k == "value") ParseColorValue(v, &value);
        });
        // Leaves before storing, because a key built from a number that did not parse would be
        // wrong.
        if (ctx.bad_number) return;
        // Uses the class and part ids even inside a layout, which works for controls because their
        // start element sets both.
        CurrentTable(ctx)[MakeSkinKey(ctx.class_id, ctx.part_id, state, prop)] = value;
    }
}

void OnThemeElementEnd(void* context, const char* name) {
    auto& ctx = *static_cast<ThemeParseContext*>(context);
    if (ctx.bad_number) return;
    const std::string_view el(name);
    if (el == "window") {
        ctx.window_id = -1;
    } else if (el == "control") {
        // The control joins its window's list when it closes, so the lists follow the order of the
        // closing tags. Repeated ids are kept.
        ctx.theme.layouts[ctx.window_id].push_back(ctx.control);
        ctx.control.id = -1;
    } else if (el == "layout") {
        ctx.in_layout = false;
    } else if (el == "class") {
        ctx.class_id = -1;
    } else if (el == "part") {
        ctx.part_id = -1;
    }
}

namespace {

// Expat calls handlers by the XMLCALL convention; these two only adapt the call.
void XMLCALL StartHandler(void* context, const XML_Char* name, const XML_Char** attrs) {
    OnThemeElementStart(context, name, attrs);
}
void XMLCALL EndHandler(void* context, const XML_Char* name) { OnThemeElementEnd(context, name); }
void XMLCALL XmlDeclHandler(void*, const XML_Char*, const XML_Char*, int) {}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

// Adds to whatever the theme already holds, so the caller empties the tables first. A false return
// can leave part of the file in them.
bool LoadThemeFile(ThemeData& theme, const char* path) {
    if (!path) return false;
    // A read error leaves a theme cut short: that is a failure, not a
    // smaller theme.
    std::string text;
    if (!platform::ReadFileContents(path, &text, kMaxThemeFileBytes)) return false;

    // With no encoding given, expat follows the file's own declaration, or its defaults when there
    // is none.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) return false;
    ThemeParseContext ctx(theme);
    ctx.parser = parser.get();
    XML_SetUserData(parser.get(), &ctx);
    XML_SetElementHandler(parser.get(), StartHandler, EndHandler);
    XML_SetXmlDeclHandler(parser.get(), XmlDeclHandler);
    // Expat takes its input length as an int.
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    // The whole text goes in as the final piece, so a document that ends with open elements is an
    // error.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) return false;
    parser.reset();

    auto cache = std::make_shared<CCacheDC>();
    // A new cache for each load leaves the one that earlier schemes hold untouched.
    theme.cache = cache;
    const std::wstring bitmap_path = platform::Utf8ToWideReplacing(BitmapPath(path, theme.image_file));
    platform::HBITMAP bmp = platform::LoadImageW(nullptr, bitmap_path.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                                 platform::LR_LOADFROMFILE | platform::LR_LOADTRANSPARENT);
    // Without its bitmap a theme draws nothing; failing lets the caller fall
    // back to the default theme.
    if (!bmp) return false;
    // Selecting comes first because the size used to cut the areas is that of the selected bitmap.
    cache->Select(bmp, theme.transcolor);
    FitAreasToBitmap(theme, cache->size());
    return true;
}

}  // namespace Skin
