// A real child window made by class name in place of a shape; it paints and
// takes its input itself, so the container neither paints nor hits it, and
// every shape operation acts on the child window.
#pragma once

#include "skin/shape.h"

namespace Skin {

class ShapeWnd : public Shape {
public:
    ~ShapeWnd() override;
    platform::HWND hwnd() const { return hwnd_; }

    // 0 when the window cannot be made (an unknown class, for one).
    platform::BOOL Create(const wchar_t* class_name, platform::HWND parent, const platform::RECT* rect,
                          const wchar_t* text, platform::DWORD style, platform::DWORD ex_style, int id, int acckey,
                          const wchar_t* tip) override;
    platform::BOOL ProcessWindowMessage(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM,
                                        platform::LRESULT&, platform::DWORD = 0) override {
        return platform::FALSE;
    }
    bool IsVisible() const override { return false; }
    platform::BOOL GetRect(platform::RECT* out) override;
    platform::BOOL GetClientRect(platform::RECT* out) override;
    int GetRegion(platform::HRGN target) override;
    platform::BOOL SetRegion(platform::HRGN region, platform::BOOL redraw) override;
    platform::BOOL Invalidate(platform::BOOL erase = platform::TRUE) override;
    platform::BOOL InvalidateRect(const platform::RECT* rect, platform::BOOL erase = platform::TRUE) override;
    platform::BOOL ValidateRect(const platform::RECT* rect) override;
    platform::BOOL InvalidateRegion(platform::BOOL erase = platform::TRUE) override;
    platform::BOOL ValidateRegion() override;
    platform::BOOL Show(bool show) override;
    bool IsEnabled() const override;
    bool Enable(bool enable) override;
    platform::BOOL Move(platform::HWND insert_after, const platform::RECT* rect, platform::UINT flags) override;
    platform::UINT_PTR SetTimer(platform::UINT_PTR id, platform::UINT elapse_ms) override;
    platform::BOOL KillTimer(platform::UINT_PTR id) override;
    platform::BOOL ScreenToShape(platform::POINT* point) override;

private:
    platform::HWND hwnd_ = nullptr;
};

}  // namespace Skin
