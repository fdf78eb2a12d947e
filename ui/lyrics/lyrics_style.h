// The look both lyrics views share with the lyrics options page: the three
// colours (settings first, then the theme, then fixed defaults), the lyric
// font, and the blend between two colours that makes the highlight fade.
#pragma once

#include "core/config.h"
#include "platform/gdi/gdi_types.h"

namespace Skin {
class ISkinScheme;
}

namespace orvo::ui {

// Theme colours of the lyrics views: owner 21, part 0, state 0.
inline constexpr int kLyricsColorOwner = 21;
inline constexpr int kTextColorProperty = 3803;
inline constexpr int kHintColorProperty = 3823;
inline constexpr int kBackgroundProperty = 3802;

// What neither the settings nor the theme give: a colour left unset would
// otherwise draw as white on white.
inline constexpr platform::COLORREF kFallbackBackground = platform::RGB(0, 0, 0);
inline constexpr platform::COLORREF kFallbackText = platform::RGB(160, 160, 160);
inline constexpr platform::COLORREF kFallbackHint = platform::RGB(255, 255, 255);
inline constexpr platform::COLORREF kNoColor = 0xFFFFFFFF;

struct LyricsColors {
    platform::COLORREF text = kNoColor;
    platform::COLORREF hint = kNoColor;  // the line being sung
    platform::COLORREF background = kNoColor;
};

// lyrics.text-color, lyrics.text-hint and lyrics.background where they parse
// as numbers (COLORREF values), else the scheme's colours, else the
// fallbacks. Either argument may be null.
LyricsColors GetLyricsColors(IConfig* config, Skin::ISkinScheme* scheme);
// The same from the process-wide settings and the current scheme.
LyricsColors GetLyricsColors();

// The setting key's colour when the text parses, for change notices.
bool ParseLyricsColor(const wchar_t* text, platform::COLORREF* out);

// The lyric font's record: lyrics.font-height and lyrics.font-weight when
// both parse, with lyrics.font-face (cut to the record's 31 characters; the
// default face when missing) and every other field zero; otherwise the
// default GUI font's record with height 12, weight 200 and the face
// "WenQuanYi Micro Hei" (which has one weight for Latin and Chinese alike).
platform::LOGFONTW LyricsFontRecord(IConfig* config);
// A font of that record (the caller deletes it); null config: the
// process-wide settings.
platform::HFONT CreateLyricsFont(IConfig* config = nullptr);

// Each of red, green and blue as a + f × (b − a), truncated toward zero. f is
// taken within [0, 1]; a value that is not a number counts as 0.
platform::COLORREF BlendColor(platform::COLORREF a, platform::COLORREF b, double f);

}  // namespace orvo::ui
