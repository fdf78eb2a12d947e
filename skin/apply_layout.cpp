/*
 * Walks the control entries of one theme window and either builds a shape for each usable entry or
 * moves what already exists to the entry's place. When creating, an entry's strings are widened
 * from UTF-8, the type name picks the class, and the container is offered the finished shape. When
 * moving, the id alone ties an entry to a shape or, failing that, to a child window. An entry that
 * cannot be used is skipped, so it does not stop the ones after it.
 */
#include "skin/apply_layout.h"

#include <memory>
#include <string>

#include "platform/text_encoding.h"
#include "platform/window/window_pos.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/shapes/shape_tab.h"
#include "skin/shapes/shape_wnd.h"

namespace Skin {

using namespace platform;

namespace {

constexpr DWORD kDefaultShapeStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The match is exact and case-sensitive; a name not listed falls through to ShapeWnd, so the
// result is never null.
std::unique_ptr<Shape> NewShape(const std::wstring& kind) {
    if (kind == L"ShapeButton") return std::make_unique<ShapeButton>();
    if (kind == L"ShapeImage") return std::make_unique<ShapeImage>();
    if (kind == L"ShapeImageEx") return std::make_unique<ShapeImageEx>();
    if (kind == L"ShapeLabel") return std::make_unique<ShapeLabel>();
    if (kind == L"ShapeSlider") return std::make_unique<ShapeSlider>();
    if (kind == L"ShapeLed") return std::make_unique<ShapeLed>();
    if (kind == L"ShapeTab") return std::make_unique<ShapeTab>();
    return std::make_unique<ShapeWnd>();
}

}  // namespace

Shape* detail::ContainerBase::CreateShape(const wchar_t* class_name, HWND parent, const RECT* rect,
                                          const wchar_t* text, DWORD style, DWORD ex_style, int id, int acckey,
                                          const wchar_t* tip) {
    if (!class_name) return nullptr;
    // The smart pointer frees the shape if Create fails; release() then passes ownership to the
    // caller as a raw pointer.
    std::unique_ptr<Shape> shape = NewShape(class_name);
    // A theme style without WS_VISIBLE makes a hidden shape.
    style = style == 0 ? kDefaultShapeStyle : style | WS_CHILD | WS_TABSTOP;
    if (!shape->Create(class_name, parent, rect, text, style, ex_style, id, acckey, tip)) return nullptr;
    return shape.release();
}

int ApplyLayout(detail::ContainerBase* container, int window_id, ISkinScheme* scheme, bool create) {
    if (!container || !scheme) return 1;
    const int count = scheme->GetControlCount(window_id);
    for (int i = 0; i < count; ++i) {
        ControlInfo info;
        if (scheme->GetControlAt(window_id, i, &info) != S_OK || info.id == 0) continue;
        if (!create) {
            // Move takes the rectangle itself, while SetWindowPos wants a size: a place of {10,
            // 20, 110, 50} becomes 100 by 30 at (10, 20).
            if (Shape* shape = container->FindShape(info.id))
                shape->Move(nullptr, &info.place, SWP_NOZORDER | SWP_NOACTIVATE);
            else if (HWND child = GetDlgItem(container->GetHwnd(), info.id))
                SetWindowPos(child, nullptr, info.place.left, info.place.top, info.place.right - info.place.left,
                             info.place.bottom - info.place.top, SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        if (!info.type || !*info.type) continue;
        // These strings are locals because CreateShape receives pointers into them, which must
        // stay valid during the call.
        const std::wstring type = Utf8ToWideReplacing(info.type);
        const std::wstring name = Utf8ToWideReplacing(info.name ? info.name : "");
        const std::wstring tip = Utf8ToWideReplacing(info.tip ? info.tip : "");
        Shape* shape = container->CreateShape(type.c_str(), container->GetHwnd(), &info.place, name.c_str(),
                                              info.style, 0, info.id, info.acckey, tip.c_str());
        if (shape && !container->AddShape(shape)) delete shape;
    }
    return 1;
}

}  // namespace Skin
