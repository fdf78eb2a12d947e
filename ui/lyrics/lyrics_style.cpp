/*
 * Works out the colours and the font the lyrics are drawn with. Each colour goes through three
 * stages, setting, theme and fixed fallback, with kNoColor marking one that is still open, so a
 * later stage fills only what the earlier ones left. The font record is built either from the
 * settings or from the default GUI font, and CreateLyricsFont turns it into a font.
 */
#include "ui/lyrics/lyrics_style.h"

#include <cmath>
#include <cwchar>

#include "core/parse_number.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "skin/skin_mgr.h"
#include "skin/skin_scheme.h"

using namespace platform;

namespace orvo::ui {

namespace {

constexpr LONG kDefaultFontHeight = 12;
constexpr LONG kDefaultFontWeight = 200;
// A face the install script installs that draws Latin and Chinese alike, at
// one weight: without it a missing face falls back to a thin Latin one.
constexpr wchar_t kDefaultFace[] = L"WenQuanYi Micro Hei";

// Stays kNoColor when there is no configuration or the text does not parse, which leaves the
// colour to the theme. A setting equal to kNoColor counts as unset too.
COLORREF SettingColor(IConfig* config, const wchar_t* key) {
    COLORREF color = kNoColor;
    if (config) ParseLyricsColor(config->GetString(key), &color);
    return color;
}

void FromScheme(Skin::ISkinScheme* scheme, int property, COLORREF* color) {
    if (*color != kNoColor || !scheme) return;
    // The theme writes to a local, so a failed lookup cannot disturb the open marker that Fallback
    // tests for.
    COLORREF themed = kNoColor;
    if (scheme->GetColor(kLyricsColorOwner, 0, 0, property, &themed)) *color = themed;
}

void Fallback(COLORREF* color, COLORREF fallback) {
    if (*color == kNoColor) *color = fallback;
}

void CopyFace(const wchar_t* face, LOGFONTW* record) {
    std::wcsncpy(record->lfFaceName, face, LF_FACESIZE - 1);
    // wcsncpy adds no terminator when the face fills the 31 characters it may copy, so the last
    // one is set by hand.
    record->lfFaceName[LF_FACESIZE - 1] = 0;
}

BYTE BlendByte(BYTE a, BYTE b, double f) {
    // The bytes are widened to int so that the difference can be negative: from 160 to 255 at 0.5
    // gives 207.5 and so 207, and from 255 to 160 gives 207 as well.
    return static_cast<BYTE>(std::trunc(a + f * (static_cast<int>(b) - static_cast<int>(a))));
}

}  // namespace

bool ParseLyricsColor(const wchar_t* text, COLORREF* out) {
    unsigned value = 0;
    if (!text || !ParseNumber(text, &value)) return false;
    *out = value;
    return true;
}

LyricsColors GetLyricsColors(IConfig* config, Skin::ISkinScheme* scheme) {
    LyricsColors colors;
    colors.text = SettingColor(config, L"lyrics.text-color");
    colors.hint = SettingColor(config, L"lyrics.text-hint");
    colors.background = SettingColor(config, L"lyrics.background");
    // Must run after the settings and before the fallbacks: once a fallback is in, the colour no
    // longer counts as open and the theme would be ignored.
    FromScheme(scheme, kTextColorProperty, &colors.text);
    FromScheme(scheme, kHintColorProperty, &colors.hint);
    FromScheme(scheme, kBackgroundProperty, &colors.background);
    Fallback(&colors.text, kFallbackText);
    Fallback(&colors.hint, kFallbackHint);
    Fallback(&colors.background, kFallbackBackground);
    return colors;
}

LyricsColors GetLyricsColors() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    ComPtr<Skin::ISkinScheme> scheme;
    Skin::GetCurrentScheme(scheme.put());
    return GetLyricsColors(config.get(), scheme.get());
}

LOGFONTW LyricsFontRecord(IConfig* config) {
    unsigned height = 0, weight = 0;
    // Height and weight count only as a pair; if either is missing, the face setting is ignored as
    // well.
    if (config && ReadConfigNumber(config, L"lyrics.font-height", &height) &&
        ReadConfigNumber(config, L"lyrics.font-weight", &weight)) {
        LOGFONTW record;
        record.lfHeight = static_cast<LONG>(height);
        record.lfWeight = static_cast<LONG>(weight);
        if (const wchar_t* face = config->GetString(L"lyrics.font-face")) CopyFace(face, &record);
        return record;
    }
    LOGFONTW record;
    // Fills the whole record, so the three changes below have to come after it. A stock font is
    // not deleted.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof record, &record);
    record.lfHeight = kDefaultFontHeight;
    record.lfWeight = kDefaultFontWeight;
    CopyFace(kDefaultFace, &record);
    return record;
}

HFONT CreateLyricsFont(IConfig* config) {
    // Keeps the process-wide configuration referenced while the record is read from it.
    ComPtr<IConfig> held;
    if (!config && GetConfig(held.put()) == S_OK) config = held.get();
    const LOGFONTW record = LyricsFontRecord(config);
    return CreateFontIndirectW(&record);
}

COLORREF BlendColor(COLORREF a, COLORREF b, double f) {
    // Clamping here keeps each channel between its two ends, so the cast to a byte cannot
    // overflow.
    if (!(f > 0)) f = 0;  // also for NaN
    if (f > 1) f = 1;
    return RGB(BlendByte(GetRValue(a), GetRValue(b), f), BlendByte(GetGValue(a), GetGValue(b), f),
               BlendByte(GetBValue(a), GetBValue(b), f));
}

}  // namespace orvo::ui
