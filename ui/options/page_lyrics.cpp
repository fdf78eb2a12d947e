/*
 * Builds the lyrics page of the options dialog from a template and then adds the colour buttons by
 * hand. A click on a colour button goes through OnCommand, which runs the colour chooser and
 * passes the outcome to the button. A colour change comes back as IBN_COLORCHANGE in OnNotify,
 * which turns it into a setting change under the key of that button's row.
 */
#include "platform/dialog/common_dialogs.h"
#include "platform/gdi/dc.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "ui/lyrics/lyrics_style.h"
#include "ui/options/option_pages.h"
#include "ui/options/page_layouts.h"

using namespace platform;

namespace orvo::ui {
namespace {

constexpr int kFontSample = 1014;
constexpr int kFontButton = 1036;

struct ColorButton {
    int id;
    const wchar_t* caption;
    const wchar_t* key;
    RECT place;
};

// The order of the rows matters: row i becomes buttons_[i], and OnInitPage gives positions 0, 1
// and 2 the text, hint and background colours.
constexpr ColorButton kColorButtons[] = {
    {1155, L"普通", L"lyrics.text-color", {10, 112, 110, 136}},
    {1156, L"加亮", L"lyrics.text-hint", {120, 112, 220, 136}},
    {1157, L"背景", L"lyrics.background", {230, 112, 330, 136}},
};

DialogTemplate Layout() {
    using D = DialogItem;
    return {L"歌词", kPageWidth, kPageHeight, {
        {D::kCheckBox, 2126, L"下载后与歌曲文件进行关联", {10, 10, 340, 30}},
        {D::kCheckBox, 2062, L"播放音频文件时自动加载歌词", {10, 34, 340, 54}},
        {D::kCheckBox, 2127, L"有多首歌曲时自动关联最佳歌词", {10, 58, 340, 78}},
        {D::kStatic, -1, L"颜色", {10, 90, 340, 108}},
        {D::kStatic, -1, L"字体", {10, 150, 340, 168}},
        {D::kStatic, kFontSample, L"Abc 中文", {10, 172, 250, 212}},
        // The font cannot be chosen here; the button keeps its place.
        {D::kButton, kFontButton, L"选择", {260, 176, 330, 200}},
    }};
}

}  // namespace

CPageLyrics::CPageLyrics() : COptionPage(Layout()) {}

CPageLyrics::~CPageLyrics() {
    // The sample control uses font_ without owning it, so the window goes first and the font is
    // deleted last.
    DestroyWindow();
    for (CInfoButton& button : buttons_) button.DestroyWindow();
    if (font_) DeleteObject(font_);
}

void CPageLyrics::OnInitPage() {
    checks_.Add(2126, L"lyrics.auto-assign");
    checks_.Add(2062, L"lyrics.auto-load");
    checks_.Add(2127, L"lyrics.auto-match");
    LoadChecks();
    // The bound is the size of buttons_, so the table needs at least as many rows as there are
    // buttons.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const ColorButton& b = kColorButtons[i];
        buttons_[i].CreateButton(hwnd(), b.place, b.id, b.caption);
    }
    const ui::LyricsColors colors = ui::GetLyricsColors();
    buttons_[0].SetColor(colors.text);
    buttons_[1].SetColor(colors.hint);
    buttons_[2].SetColor(colors.background);
    // The sample shows the words in the font the lyrics window uses.
    font_ = ui::CreateLyricsFont();
    SendDlgItemMessage(hwnd(), kFontSample, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

bool CPageLyrics::OnCommand(int control_id, int code) {
    for (CInfoButton& button : buttons_) {
        if (!button.hwnd() || GetDlgCtrlID(button.hwnd()) != control_id) continue;
        COLORREF chosen = button.color();
        // The chooser starts from the button's present colour; on cancel the button receives null
        // instead of a colour.
        button.Choose(ChooseColor(hwnd(), &chosen) ? &chosen : nullptr);
        return true;
    }
    if (control_id == kFontButton) return true;
    return COptionPage::OnCommand(control_id, code);
}

bool CPageLyrics::OnNotify(const NMHDR* header, LRESULT* result) {
    if (header->code != IBN_COLORCHANGE) return false;
    const auto* note = reinterpret_cast<const NMINFOBUTTON*>(header);
    for (const ColorButton& b : kColorButtons) {
        // An id that matches no row reports no change, yet the notification still counts as
        // handled.
        if (static_cast<UINT_PTR>(b.id) == header->idFrom) NotifyChange(b.key, ColorSettingText(note->color));
    }
    *result = 0;
    return true;
}

}  // namespace orvo::ui
