// Reading a theme file (XML naming one bitmap) into ThemeData: the styles'
// areas and colours, the windows' control lists, and the bitmap in a cache.
#pragma once

#include <cstddef>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "skin/theme_data.h"

struct XML_ParserStruct;

namespace Skin {

// True when the whole file was read and parsed, every number in it was
// readable and its bitmap loaded. False when the file cannot be opened or
// read, is no regular file (a named pipe or a device is never waited on) or
// is larger than kMaxThemeFileBytes, the XML is malformed, a number is not a
// number, or the bitmap cannot be loaded; whatever was stored before the
// failure stays in the tables, and the caller falls back to another theme. The bitmap path is used as it is
// when it starts with "/", else taken relative to the theme file's folder.
// Area rectangles are cut to the bitmap; an area with nothing left is dropped.
bool LoadThemeFile(ThemeData& theme, const char* path);

// The largest theme file read: themes are a few kilobytes of XML, and a
// larger file is no theme.
inline constexpr size_t kMaxThemeFileBytes = 4 << 20;

// "#" or "0x"/"0X" and hexadecimal, else decimal; leading blanks and a sign
// accepted, the rest after the number ignored, saturated to 32 signed bits.
// False (and out unchanged) for null or empty text.
bool ParseColorValue(const char* text, platform::COLORREF* out);
// A decimal number, or from the last digit read on a hexadecimal one: "30"
// gives 30, "0x50010000" gives 0x50010000, "FF" gives 0.
int ParseIntDecOrHex(const char* text);
// The acckey attribute: "F1".."F12" as kAccVirtualKey | VK_F1.., otherwise
// its first byte as a character (sign-extended, 0 for an empty text).
int ParseAccKey(const char* text);
// Four whole decimal numbers separated by commas and/or blanks.
bool ParseRectList(const char* text, platform::RECT* out);

// The loader's state while the document is parsed.
struct ThemeParseContext {
    explicit ThemeParseContext(ThemeData& t) : theme(t) {}
    ThemeData& theme;
    std::string style;  // areas and colours before any style go into ""
    int32_t class_id = -1;
    int32_t part_id = -1;
    bool in_layout = false;
    int32_t window_id = -1;
    ControlRecord control;
    AreaRecord area;
    int32_t area_state = -1;
    // A number that could not be read stops the parse and fails the load.
    bool bad_number = false;
    XML_ParserStruct* parser = nullptr;
};

void OnThemeElementStart(void* context, const char* name, const char** attributes);
void OnThemeElementEnd(void* context, const char* name);

}  // namespace Skin
