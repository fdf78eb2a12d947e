/*
 * Puts the window layer's windows on screen as Qt widgets. EnableWidgetWindows installs one
 * WidgetBackend and the paint hooks; from then on the layer reports creation, moves, showing and
 * capture to the backend, which looks the widget up in its map by window handle and passes the
 * change on. The way back, from a widget to its window, goes through a property stored on the
 * widget, and the focus functions depend on it. Factories registered by class name choose the
 * widget of a control. The map has no lock, and Created makes widgets only on the application's
 * thread.
 */
#include "platform/widgets/widget_windows.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <cwctype>
#include <map>
#include <string>

#include "platform/gdi/qt_bridge.h"
#include "platform/menu/system_menu.h"
#include "platform/menu/widget_menus.h"
#include "platform/widgets/window_icon.h"
#include "platform/widgets/control_widgets.h"
#include "platform/widgets/layer_widget.h"
#include "platform/widgets/list_view_widget.h"
#include "platform/widgets/tree_view_widget.h"
#include "platform/window/backend.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_text.h"

namespace platform {
namespace {

using widgets_detail::ControlWidgetFactory;
using widgets_detail::LayerWidget;
using widgets_detail::WindowWidget;

// The window a widget shows, for finding the window that has the focus.
constexpr char kHandleProperty[] = "orvo-window-handle";

// Made on first use and never freed, so a class can be registered at any point of start-up and the
// map stays valid while the program exits.
std::map<std::wstring, ControlWidgetFactory>& ControlFactories() {
    static auto* factories = new std::map<std::wstring, ControlWidgetFactory>;
    return *factories;
}

// Registration and lookup both fold the name here, which makes the match case-blind:
// "SysTreeView32" and "SYSTREEVIEW32" both become "systreeview32".
std::wstring ClassKey(const wchar_t* name) {
    std::wstring key(name);
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

// Null both when the class name cannot be read and when no factory is registered for it; Created
// then falls back to a plain LayerWidget.
ControlWidgetFactory FactoryOf(HWND hwnd) {
    wchar_t name[256];
    if (!GetClassName(hwnd, name, 256)) return nullptr;
    auto it = ControlFactories().find(ClassKey(name));
    return it == ControlFactories().end() ? nullptr : it->second;
}

// Maps an IDC_ number to the Qt shape, with the arrow for numbers not listed. Id 0 does not get
// this far: CursorChanged handles it as "no cursor of its own".
Qt::CursorShape CursorShape(uintptr_t id) {
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32649: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

class WidgetBackend : public detail::WindowBackend {
public:
    // The entry can outlast its widget, since Qt deletes child widgets together with their parent.
    // The watched pointer is therefore tested before the raw one is handed out; without that test
    // callers would get a dangling pointer.
    WindowWidget* Find(HWND hwnd) const {
        auto it = widgets_.find(hwnd);
        return it == widgets_.end() || !it->second.alive ? nullptr : it->second.window;
    }

    // Finds the parent's widget, makes a factory's control or a plain layer widget, and enters it
    // in the map last. An early return leaves the window without an entry, so Find gives null for
    // it and its own children get no widget either.
    void Created(HWND hwnd, HWND parent, DWORD, DWORD ex_style, const RECT& rect) override {
        if (!OnGuiThread()) return;
        WindowWidget* parent_window = parent ? Find(parent) : nullptr;
        if (parent && !parent_window) return;  // children of windows not on screen stay records
        QWidget* parent_widget = parent_window ? parent_window->AsWidget() : nullptr;
        WindowWidget* window = nullptr;
        if (ControlWidgetFactory factory = FactoryOf(hwnd)) {
            window = factory(hwnd, parent_widget);
        } else {
            // Only top-level windows get window flags; a child must stay a plain Qt::Widget, or it
            // would leave its parent and become a window of its own.
            Qt::WindowFlags flags = parent_widget ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint;
            if (!parent_widget && (ex_style & WS_EX_TOOLWINDOW)) flags |= Qt::Tool;
            if (!parent_widget && (ex_style & WS_EX_TOPMOST)) flags |= Qt::WindowStaysOnTopHint;
            window = new LayerWidget(hwnd, parent_widget, flags);
        }
        if (!window) return;
        // RECT is half-open, so right minus left is the width: left 10 and right 110 give 100
        // pixels, x from 10 to 109.
        window->ApplyGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
        if (!parent_widget) window->AsWidget()->setWindowTitle(QString::fromStdWString(GetWindowText(hwnd)));
        // WindowOfWidget reads this back. It is stored as quintptr because the handle is a number
        // and nothing may follow it as a pointer.
        window->AsWidget()->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
        widgets_[hwnd] = Entry{window, window->AsWidget()};
    }

    // The entry goes at once while the widget lives on until the event loop deletes it. In
    // between, Find already gives null, so no further call reaches the dying widget through the
    // map.
    void Destroyed(HWND hwnd) override {
        auto it = widgets_.find(hwnd);
        if (it == widgets_.end()) return;
        if (QWidget* widget = it->second.alive.data()) {
            widget->hide();
            // It may be handling the very event that destroyed its window.
            widget->deleteLater();
        }
        widgets_.erase(it);
    }

    void Shown(HWND hwnd, int cmd) override {
        QWidget* w = Widget(hwnd);
        if (!w) return;
        switch (cmd) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->showMinimized();
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            // Set before show(), because Qt looks at the attribute while it shows the window.
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            w->showNormal();
            break;
        default:
            w->show();
            break;
        }
    }

    void TextChanged(HWND hwnd, const std::wstring& text) override {
        if (WindowWidget* w = Find(hwnd)) w->TextChanged(text);
    }

    void Moved(HWND hwnd, const RECT& rect) override {
        if (WindowWidget* w = Find(hwnd))
            w->ApplyGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    }

    // The two topmost values change only the stays-on-top flag and leave the stacking order alone.
    // Otherwise the window goes to the bottom, directly under insert_after, or to the top; the
    // last also happens when insert_after is null or has no widget.
    void Raised(HWND hwnd, HWND insert_after) override {
        QWidget* w = Widget(hwnd);
        if (!w) return;
        if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            // The flag is set on the native window, since changing it through the QWidget would
            // hide the widget. A widget without a native window yet is left as it is.
            if (QWindow* window = w->windowHandle())
                window->setFlag(Qt::WindowStaysOnTopHint, insert_after == HWND_TOPMOST);
            return;
        }
        if (insert_after == HWND_BOTTOM)
            w->lower();
        else if (QWidget* above = insert_after ? Widget(insert_after) : nullptr)
            w->stackUnder(above);
        else
            w->raise();
    }

    void Enabled(HWND hwnd, bool enabled) override {
        if (QWidget* w = Widget(hwnd)) w->setEnabled(enabled);
    }

    void CaptureChanged(HWND capture) override {
        // The offscreen platform cannot grab; its implicit grab from press to
        // release is all a drag needs there.
        if (Offscreen()) return;
        // The old grab ends first, whichever widget holds it. This is also the whole job when
        // capture is null, that is, when the capture was released.
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        if (QWidget* w = capture ? Widget(capture) : nullptr)
            if (w->isVisible()) w->grabMouse();
    }

    void CursorChanged(uintptr_t cursor_id) override {
        // The window the pointer is over, or the one holding the capture.
        QWidget* target = GetCapture() ? Widget(GetCapture()) : nullptr;
        // The cast lets only plain layer widgets through: over a control's widget the result is
        // null, and the control keeps the cursor it set itself.
        if (!target) target = dynamic_cast<LayerWidget*>(QApplication::widgetAt(QCursor::pos()));
        if (!target) return;
        if (cursor_id == 0)
            target->unsetCursor();
        else
            target->setCursor(CursorShape(cursor_id));
    }

    bool PointerPosition(POINT* screen) override {
        const QPoint at = QCursor::pos();
        *screen = POINT{at.x(), at.y()};
        return true;
    }

    // False hands the message back to the layer's own default handling; true means *result holds
    // the answer. Windows without a widget are always handed back.
    bool DefProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        QWidget* w = Widget(hwnd);
        if (!w) return false;
        switch (msg) {
        case WM_NCRBUTTONUP:
            // The right button's release turns into a context menu request with the same lparam,
            // so the position travels on unchanged. The handler may destroy the window, so w is
            // not used after this call.
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lparam);
            *result = 0;
            return true;
        case WM_SYSCOMMAND:
            // Frameless windows have no window-manager menu: the layer's own
            // system menu stands in for it.
            if ((wparam & 0xFFF0) != SC_KEYMENU || !w->isWindow()) return false;
            TrackSystemMenu(hwnd);
            *result = 0;
            return true;
        case WM_SETICON: {
            // lparam is the handle LoadIcon gave. An unknown or null handle yields an empty path,
            // and the widget then keeps the icon it has.
            const std::string file = IconFile(reinterpret_cast<HICON>(lparam));
            if (!file.empty()) w->setWindowIcon(QIcon(QString::fromStdString(file)));
            *result = 0;
            return true;
        }
        default:
            return false;
        }
    }

    QWidget* Widget(HWND hwnd) const {
        WindowWidget* w = Find(hwnd);
        return w ? w->AsWidget() : nullptr;
    }

    static bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

private:
    // Widgets need a full QApplication and its thread. The cast gives null both when there is no
    // application object and when it is a non-widget one, and the thread is then not looked at.
    static bool OnGuiThread() {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // Two views of one object: WindowWidget is no QObject, so a QPointer cannot watch it directly
    // and watches its QWidget side instead.
    struct Entry {
        WindowWidget* window = nullptr;
        QPointer<QWidget> alive;  // the same object, watched
    };
    std::map<HWND, Entry> widgets_;
};

// Null until EnableWidgetWindows succeeds. The free functions below test it, so they can be called
// earlier and then answer null.
WidgetBackend* g_backend = nullptr;

// A popup (a menu) that opens takes the mouse: the capture ends, as it does
// when a modal dialog opens over the capture window.
class PopupWatch : public QObject {
protected:
    // Installed on the application object, so it sees the events of all objects on that thread. It
    // only looks: returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowType() == Qt::Popup && GetCapture()) ReleaseCapture();
        }
        return false;
    }
};

}  // namespace

bool EnableWidgetWindows() {
    // A repeated call must stop here, or a new backend with an empty map would replace the one
    // that knows the widgets, and a second event filter would be added.
    if (g_backend) return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    g_backend = new WidgetBackend;  // lives as long as the program
    // The factories come before SetWindowBackend, because Created asks for one the moment a window
    // is made. A control made before its class was registered would stay a plain layer widget.
    widgets_detail::RegisterListControls();
    widgets_detail::RegisterTreeAndEditControls();
    widgets_detail::RegisterDialogControls();
    // The program ends when its controller says so, not when its last window
    // goes (its frames may all be hidden in the tray).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    detail::SetWindowBackend(g_backend);
    QCoreApplication::instance()->installEventFilter(new PopupWatch);  // as long as the program
    EnableWidgetMenus();
    WindowPaintHooks hooks;
    hooks.invalidated = [](HWND hwnd) {
        if (WindowWidget* w = g_backend->Find(hwnd)) w->Invalidated();
    };
    hooks.flush = [](HWND hwnd, const QRect& rect) {
        if (WindowWidget* w = g_backend->Find(hwnd)) w->Flush(rect);
    };
    // An empty optional means the window has no region and shows its full rectangle again, which
    // differs from an empty region.
    hooks.region_changed = [](HWND hwnd, const std::optional<QRegion>& region) {
        QWidget* w = g_backend->Widget(hwnd);
        // Offscreen windows have no shape to cut; the region still decides hits.
        if (!w || WidgetBackend::Offscreen()) return;
        if (region)
            w->setMask(*region);
        else
            w->clearMask();
    };
    SetWindowPaintHooks(std::move(hooks));
    return true;
}

QWidget* WidgetOfWindow(HWND hwnd) { return g_backend ? g_backend->Widget(hwnd) : nullptr; }

// Climbs from an inner widget, such as a control's viewport or editor, to the nearest one that
// carries a handle. It stops there even if that window is dead and answers null, not an ancestor's
// window; a widget waiting for deleteLater still carries its handle.
HWND WindowOfWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant handle = w->property(kHandleProperty);
        if (!handle.isValid()) continue;
        HWND hwnd = reinterpret_cast<HWND>(handle.value<quintptr>());
        return IsWindow(hwnd) ? hwnd : nullptr;
    }
    return nullptr;
}

HWND SetFocus(HWND hwnd) {
    QWidget* w = WidgetOfWindow(hwnd);
    if (!w) return nullptr;
    // Read before the activation below, which can itself move the focus. Null is returned both
    // when no window of the layer had the focus and when hwnd has no widget.
    HWND previous = GetFocus();
    // As on the desktop, focusing a control activates its window.
    if (!w->window()->isActiveWindow()) {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        // At once, so that the focus (and its messages) follow right now.
        QApplication::setActiveWindow(w->window());
#else
        w->window()->activateWindow();
#endif
    }
    w->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus() { return WindowOfWidget(QApplication::focusWidget()); }

HWND GetActiveWindow() { return WindowOfWidget(QApplication::activeWindow()); }

namespace widgets_detail {

// Registering a class again replaces its factory; windows already made keep their widgets.
void RegisterControlWidget(const wchar_t* class_name, ControlWidgetFactory factory) {
    ControlFactories()[ClassKey(class_name)] = factory;
}

WindowWidget* FindWindowWidget(HWND hwnd) { return g_backend ? g_backend->Find(hwnd) : nullptr; }

namespace {

// Qt keys and virtual keys that are not the same number.
constexpr std::pair<int, WPARAM> kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},  {Qt::Key_Left, 0x25},   {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},  {Qt::Key_Delete, 0x2E},
};

}  // namespace

// A handle that gives no QFont is stored as null, so WM_GETFONT reports the default font and not
// the bad handle.
bool WindowWidget::FontMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (msg == WM_GETFONT) {
        *result = reinterpret_cast<LRESULT>(font_);
        return true;
    }
    if (msg != WM_SETFONT) return false;
    *result = 0;
    QWidget* widget = AsWidget();
    const auto font = reinterpret_cast<HFONT>(wparam);
    const std::optional<QFont> qfont = font ? FontToQFont(font) : std::nullopt;
    font_ = qfont ? font : nullptr;
    // The parent's font again, as a control without a font of its own has.
    widget->setFont(qfont ? *qfont : QFont());
    // Without the attribute Qt counts the widget as having no font of its own, and it follows
    // later changes of the parent's font.
    if (!qfont) widget->setAttribute(Qt::WA_SetFont, false);
    if (lparam) widget->repaint();
    return true;
}

// Letters and digits have the same number on both sides, and function keys differ by a fixed
// distance: F5 is 0x70 + 4 = 0x74. The rest comes from kKeys.
WPARAM VirtualKeyOf(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<WPARAM>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<WPARAM>(0x70 + (key - Qt::Key_F1));
    for (const auto& [qt, vk] : kKeys)
        if (qt == key) return vk;
    return 0;
}

// The table is searched in order, so 0x0D, which stands there twice, comes back as Key_Return and
// not Key_Enter.
int QtKeyOf(WPARAM vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<int>(vk);
    if (vk >= 0x70 && vk < 0x70 + 24) return Qt::Key_F1 + static_cast<int>(vk - 0x70);
    for (const auto& [qt, v] : kKeys)
        if (v == vk) return qt;
    return 0;
}

LPARAM KeyLParam(Qt::KeyboardModifiers modifiers) {
    return detail::KeyMessageLParam(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier,
                                    modifiers & Qt::AltModifier);
}

// Sets the modifier state right away, whereas KeyLParam packs it into a posted message, to take
// effect when that message is taken from the queue.
void NoteModifiers(Qt::KeyboardModifiers modifiers) {
    detail::SetKeyModifiers(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier, modifiers & Qt::AltModifier);
}

}  // namespace widgets_detail

}  // namespace platform
