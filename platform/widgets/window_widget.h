// What the screen side needs of the QWidget behind a window: the plain
// layer widget and the widgets of the common controls both provide it.
#pragma once

#include <QRect>
#include <QWidget>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"

namespace platform::widgets_detail {

class WindowWidget {
public:
    virtual ~WindowWidget() = default;
    virtual QWidget* AsWidget() = 0;
    // The layer changed the geometry; the resulting Qt events are not news.
    virtual void ApplyGeometry(const QRect& rect) = 0;
    // The window's back buffer changed under rect (a window DC was released).
    virtual void Flush(const QRect& rect) = 0;
    // Something of the window became invalid.
    virtual void Invalidated() { AsWidget()->update(); }
    // The window's text changed (SetWindowText): a top-level window's caption.
    virtual void TextChanged(const std::wstring& text) {
        if (AsWidget()->isWindow()) AsWidget()->setWindowTitle(QString::fromStdWString(text));
    }

    // WM_SETFONT and WM_GETFONT of a control: the widget draws its text with
    // the font (a null or bad handle: the default one again). True when msg
    // was one of them, its answer in *result.
    bool FontMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
    // The font WM_SETFONT gave; null for the default.
    HFONT font_handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// Makes the widget of a window of a control class; parent is the widget of
// the window's parent (null for a top-level window).
using ControlWidgetFactory = WindowWidget* (*)(HWND hwnd, QWidget* parent);
// Windows of the class (by name, case-blind) get the factory's widget
// instead of a plain layer widget.
void RegisterControlWidget(const wchar_t* class_name, ControlWidgetFactory factory);
WindowWidget* FindWindowWidget(HWND hwnd);
// The virtual-key code of a Qt key, for WM_KEYDOWN (0 for keys not mapped),
// and back (0 for none).
WPARAM VirtualKeyOf(int qt_key);
int QtKeyOf(WPARAM virtual_key);
// The modifier keys of an input event, for GetKeyState.
void NoteModifiers(Qt::KeyboardModifiers modifiers);
// lParam of a posted WM_KEYDOWN/WM_KEYUP/WM_CHAR carrying the modifiers.
LPARAM KeyLParam(Qt::KeyboardModifiers modifiers);

}  // namespace platform::widgets_detail
