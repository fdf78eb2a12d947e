// CBigListbox: the page list on the left of the options dialog. One row of
// 24 pixels per page name, the chosen one filled blue with white text; a
// click picks a row and the parent hears of it as WM_NOTIFY.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/window/window_impl.h"

namespace orvo::ui {

inline constexpr wchar_t kBigListboxClass[] = L"orvo.BigListbox";

// WM_NOTIFY code of a new selection.
inline constexpr platform::UINT BLN_SELCHANGE = 1;

struct NMBIGLISTBOX {
    platform::NMHDR hdr;
    int new_index = -1;
    int old_index = -1;
};

class CBigListbox : public platform::WindowImpl {
public:
    static constexpr int kRowHeight = 24;
    static constexpr platform::COLORREF kSelectedFill = 0xC66B30;    // RGB(0x30, 0x6B, 0xC6)
    static constexpr platform::COLORREF kSelectedBorder = 0xE29678;  // RGB(0x78, 0x96, 0xE2)

    CBigListbox() = default;
    ~CBigListbox() override;

    // A visible WS_CHILD window of parent at rect with the control id.
    platform::HWND CreateList(platform::HWND parent, const platform::RECT& rect, int control_id);

    void AddItem(const std::wstring& text);
    // Nothing when index is already selected; else selects it, repaints and
    // tells the parent (new index, old index).
    void SetSelection(int index);

    int selection() const { return selection_; }
    const std::vector<std::wstring>& items() const { return items_; }

    // The whole list as it shows, into hdc over rect.
    void Draw(platform::HDC hdc, const platform::RECT& rect) const;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    void Paint();
    void OnButtonDown(int y);

    std::vector<std::wstring> items_;
    int selection_ = -1;
};

}  // namespace orvo::ui
