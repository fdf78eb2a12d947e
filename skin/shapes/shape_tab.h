// A strip of tabs drawn from the shared tab faces (class 10); choosing a tab
// reports WM_NOTIFY with TCN_SELCHANGE to the frame.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "skin/shape.h"

namespace Skin {

class ShapeTab : public Shape {
public:
    // index -1 appends; returns the index used.
    int InsertItem(int index, const wchar_t* text, int32_t value);
    // False when index is not below the count.
    bool RemoveItem(int index);
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetCurSel() const { return selected_; }
    int hot() const { return hot_; }
    const std::wstring& ItemText(int index) const { return items_.at(static_cast<size_t>(index)).first; }
    // Leaves room for an icon before the text of items whose value is not -1.
    void SetIconSpace(bool on) { icon_space_ = on; }

    // Each tab's width: the strip shared out, kept within 100..250 pixels.
    int TabWidth() const;
    // The tab under x; -1 without items or scheme.
    int IndexAt(int x) const;

    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    void Paint(platform::HDC hdc);

    std::deque<std::pair<std::wstring, int32_t>> items_;
    int selected_ = 0;
    int hot_ = -1;
    bool icon_space_ = false;
    platform::COLORREF background_ = 0x00F8E3C7;
};

}  // namespace Skin
