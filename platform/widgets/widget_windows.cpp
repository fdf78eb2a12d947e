#include "platform/widgets/widget_windows.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <map>

#include "platform/gdi/qt_bridge.h"
#include "platform/menu/widget_menus.h"
#include "platform/widgets/layer_widget.h"
#include "platform/window/backend.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {
namespace {

using widgets_detail::LayerWidget;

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
    LayerWidget* Find(HWND hwnd) const {
        auto it = widgets_.find(hwnd);
        return it == widgets_.end() ? nullptr : it->second.data();
    }

    void Created(HWND hwnd, HWND parent, DWORD, DWORD ex_style, const RECT& rect) override {
        if (!OnGuiThread()) return;
        LayerWidget* parent_widget = parent ? Find(parent) : nullptr;
        if (parent && !parent_widget) return;  // children of windows not on screen stay records
        Qt::WindowFlags flags = parent_widget ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint;
        if (!parent_widget && (ex_style & WS_EX_TOOLWINDOW)) flags |= Qt::Tool;
        if (!parent_widget && (ex_style & WS_EX_TOPMOST)) flags |= Qt::WindowStaysOnTopHint;
        auto* widget = new LayerWidget(hwnd, parent_widget, flags);
        widget->ApplyGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
        widgets_[hwnd] = widget;
    }

    void Destroyed(HWND hwnd) override {
        auto it = widgets_.find(hwnd);
        if (it == widgets_.end()) return;
        if (LayerWidget* widget = it->second.data()) {
            widget->hide();
            // It may be handling the very event that destroyed its window.
            widget->deleteLater();
        }
        widgets_.erase(it);
    }

    void Shown(HWND hwnd, int cmd) override {
        LayerWidget* w = Find(hwnd);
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

    void Moved(HWND hwnd, const RECT& rect) override {
        if (LayerWidget* w = Find(hwnd))
            w->ApplyGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    }

    void Raised(HWND hwnd, HWND insert_after) override {
        LayerWidget* w = Find(hwnd);
        if (!w) return;
        if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            if (QWindow* window = w->windowHandle())
                window->setFlag(Qt::WindowStaysOnTopHint, insert_after == HWND_TOPMOST);
            return;
        }
        if (insert_after == HWND_BOTTOM)
            w->lower();
        else if (LayerWidget* above = insert_after ? Find(insert_after) : nullptr)
            w->stackUnder(above);
        else
            w->raise();
    }

    void Enabled(HWND hwnd, bool enabled) override {
        if (LayerWidget* w = Find(hwnd)) w->setEnabled(enabled);
    }

    void CaptureChanged(HWND capture) override {
        // The offscreen platform cannot grab; its implicit grab from press to
        // release is all a drag needs there.
        if (Offscreen()) return;
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        if (LayerWidget* w = capture ? Find(capture) : nullptr)
            if (w->isVisible()) w->grabMouse();
    }

    void CursorChanged(uintptr_t cursor_id) override {
        // The window the pointer is over, or the one holding the capture.
        LayerWidget* target = GetCapture() ? Find(GetCapture()) : nullptr;
        if (!target) target = dynamic_cast<LayerWidget*>(QApplication::widgetAt(QCursor::pos()));
        if (!target) return;
        if (cursor_id == 0)
            target->unsetCursor();
        else
            target->setCursor(CursorShape(cursor_id));
    }

    bool DefProc(HWND hwnd, UINT msg, WPARAM, LPARAM lparam, LRESULT* result) override {
        if (msg == WM_NCRBUTTONUP && Find(hwnd)) {
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lparam);
            *result = 0;
            return true;
        }
        return false;
    }

    static bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

private:
    static bool OnGuiThread() {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    std::map<HWND, QPointer<LayerWidget>> widgets_;
};

WidgetBackend* g_backend = nullptr;

// A popup (a menu) that opens takes the mouse: the capture ends, as it does
// when a modal dialog opens over the capture window.
class PopupWatch : public QObject {
protected:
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
    if (g_backend) return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    g_backend = new WidgetBackend;  // lives as long as the program
    detail::SetWindowBackend(g_backend);
    QCoreApplication::instance()->installEventFilter(new PopupWatch);  // as long as the program
    EnableWidgetMenus();
    WindowPaintHooks hooks;
    hooks.invalidated = [](HWND hwnd) {
        if (LayerWidget* w = g_backend->Find(hwnd)) w->update();
    };
    hooks.flush = [](HWND hwnd, const QRect& rect) {
        if (LayerWidget* w = g_backend->Find(hwnd)) w->Flush(rect);
    };
    hooks.region_changed = [](HWND hwnd, const std::optional<QRegion>& region) {
        LayerWidget* w = g_backend->Find(hwnd);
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

QWidget* WidgetOfWindow(HWND hwnd) { return g_backend ? g_backend->Find(hwnd) : nullptr; }

}  // namespace platform
