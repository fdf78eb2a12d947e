// The lyrics views' colours and font as the settings and the default theme
// give them: settings first, then owner 21 of the theme, then the fixed
// fallbacks; the font record from the three font keys or the default.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "skin/skin_mgr.h"
#include "ui/lyrics/lyrics_style.h"

using namespace orvo;
using namespace orvo::ui;
using namespace platform;

namespace {

// Reads the lyrics colours and font back through the real settings store and the default theme,
// with one table of cases for each. The fixture clears the "lyrics." keys before and after each
// test, and the tables clear them again before each case, because a key left in the store would
// change the next result. SetUp loads the theme before it asks for the scheme; a case without a
// theme passes null in the scheme's place.
class LyricsStyle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetConfig(config_.put()), S_OK);
        config_->RemovePrefix(L"lyrics.");
        ASSERT_EQ(Skin::GetSkinMgr(skins_.put()), S_OK);
        ASSERT_EQ(skins_->LoadTheme(ORVO_DEFAULT_THEME), S_OK);
        ASSERT_EQ(skins_->GetScheme(scheme_.put()), S_OK);
    }
    void TearDown() override { config_->RemovePrefix(L"lyrics."); }

    ComPtr<IConfig> config_;
    ComPtr<Skin::ISkinMgr> skins_;
    ComPtr<Skin::ISkinScheme> scheme_;
};

TEST_F(LyricsStyle, ColoursComeFromSettingsThenThemeThenFallbacks) {
    // The default theme's owner 21: background (18, 21, 27), text (150, 160,
    // 176), hint (110, 232, 218).
    struct Case {
        const char* name;
        const wchar_t* text_setting;  // null: not set
        bool with_theme;
        LyricsColors expected;
    };
    // The low byte of the number is red, as in COLORREF: 255 gives RGB(255, 0, 0) and #FF0000
    // gives RGB(0, 0, 255). 99999999999 does not fit in 32 bits, so the theme's colour is used as
    // if the key were not set.
    const Case cases[] = {
        {"theme", nullptr, true, {RGB(150, 160, 176), RGB(110, 232, 218), RGB(18, 21, 27)}},
        {"setting over theme", L"0x00FF00", true, {RGB(0, 255, 0), RGB(110, 232, 218), RGB(18, 21, 27)}},
        {"decimal setting", L"255", true, {RGB(255, 0, 0), RGB(110, 232, 218), RGB(18, 21, 27)}},
        {"unparsable setting", L"99999999999", true, {RGB(150, 160, 176), RGB(110, 232, 218), RGB(18, 21, 27)}},
        {"no theme", nullptr, false, {kFallbackText, kFallbackHint, kFallbackBackground}},
        {"setting without theme", L"#FF0000", false, {RGB(0, 0, 255), kFallbackHint, kFallbackBackground}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->RemovePrefix(L"lyrics.");
        if (c.text_setting) config_->SetString(L"lyrics.text-color", c.text_setting);
        const LyricsColors colors = GetLyricsColors(config_.get(), c.with_theme ? scheme_.get() : nullptr);
        EXPECT_EQ(colors.text, c.expected.text);
        EXPECT_EQ(colors.hint, c.expected.hint);
        EXPECT_EQ(colors.background, c.expected.background);
    }
    // The case without a theme compares the fallbacks by name, so their values are pinned here.
    EXPECT_EQ(kFallbackText, RGB(160, 160, 160));
    EXPECT_EQ(kFallbackHint, RGB(255, 255, 255));
    EXPECT_EQ(kFallbackBackground, RGB(0, 0, 0));
}

TEST_F(LyricsStyle, TheFontRecordFollowsTheFontKeys) {
    struct Case {
        const char* name;
        // Null leaves the key unset, while an empty string sets it to text that gives no number.
        const wchar_t *height, *weight, *face;
        LONG expected_height, expected_weight;
        std::wstring expected_face;
    };
    // lfFaceName holds 32 characters with the closing zero, so 31 of these 40 remain.
    const std::wstring long_face(40, L'f');
    // Height and weight must both give a number, or the default record is used whole and a set
    // face is ignored too. With both present, a missing face leaves the name empty.
    const Case cases[] = {
        {"no keys", nullptr, nullptr, nullptr, 12, 200, L"WenQuanYi Micro Hei"},
        {"all three", L"20", L"700", L"Serif", 20, 700, L"Serif"},
        {"no face", L"-14", L"400", nullptr, -14, 400, L""},
        {"a long face is cut", L"16", L"400", long_face.c_str(), 16, 400, std::wstring(31, L'f')},
        {"height alone", L"20", nullptr, L"Serif", 12, 200, L"WenQuanYi Micro Hei"},
        {"weight unparsable", L"20", L"", L"Serif", 12, 200, L"WenQuanYi Micro Hei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->RemovePrefix(L"lyrics.");
        if (c.height) config_->SetString(L"lyrics.font-height", c.height);
        if (c.weight) config_->SetString(L"lyrics.font-weight", c.weight);
        if (c.face) config_->SetString(L"lyrics.font-face", c.face);
        const LOGFONTW record = LyricsFontRecord(config_.get());
        EXPECT_EQ(record.lfHeight, c.expected_height);
        EXPECT_EQ(record.lfWeight, c.expected_weight);
        EXPECT_EQ(std::wstring(record.lfFaceName), c.expected_face);
        // The font made from it gives the same record back.
        HFONT font = CreateLyricsFont(config_.get());
        ASSERT_NE(font, nullptr);
        LOGFONTW made;
        // GetObjectW returns the number of bytes it stored, so a failed read stops the test before
        // the record is used.
        ASSERT_EQ(GetObjectW(font, sizeof made, &made), static_cast<int>(sizeof made));
        EXPECT_EQ(made.lfHeight, c.expected_height);
        EXPECT_EQ(std::wstring(made.lfFaceName), c.expected_face);
        DeleteObject(font);
    }
}

}  // namespace
