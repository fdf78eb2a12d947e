#include "platform/widgets/layer_widget.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

#include "platform/gdi/qt_bridge.h"
#include "platform/window/backend.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/tooltips.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"

namespace platform::widgets_detail {
namespace {

// How long the window state must rest before the layer compares it with the
// window's own: Qt may report one change several times.
constexpr int kStateSettleMs = 60;

WPARAM KeyState(const QMouseEvent* e) {
    WPARAM keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

UINT ButtonMessage(Qt::MouseButton button, bool down) {
    switch (button) {
    case Qt::LeftButton:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return 0;
    }
}

bool ClassWantsDoubleClicks(HWND hwnd) {
    wchar_t name[256];
    WNDCLASS wc;
    return GetClassName(hwnd, name, 256) && GetClassInfo(name, &wc) && (wc.style & CS_DBLCLKS);
}

}  // namespace

LayerWidget::LayerWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // As on Windows, a click on a window leaves the keyboard focus where it
    // is (the search box keeps its text while its button is pressed); the
    // controls that want the focus take it themselves. Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    state_settle_.setSingleShot(true);
    state_settle_.setInterval(kStateSettleMs);
    connect(&state_settle_, &QTimer::timeout, this, &LayerWidget::StateSettled);
}

void LayerWidget::StateSettled() {
    // A window manager that minimised or restored the window asks it as the
    // user would, so that the window's own handling runs.
    if (IsWindow(hwnd_) && (IsIconic(hwnd_) != FALSE) != isMinimized())
        PostMessage(hwnd_, WM_SYSCOMMAND, isMinimized() ? SC_MINIMIZE : SC_RESTORE, 0);
}

void LayerWidget::ApplyGeometry(const QRect& rect) {
    applying_ = true;
    setGeometry(rect);
    applying_ = false;
}

void LayerWidget::Flush(const QRect& rect) {
    if (in_paint_ || !isVisible()) return;
    flushing_ = true;
    repaint(rect);
    flushing_ = false;
}

void LayerWidget::paintEvent(QPaintEvent* event) {
    if (!IsWindow(hwnd_)) return;
    const QImage* image = nullptr;
    if (flushing_) {
        image = WindowBackBuffer(hwnd_);
    } else {
        in_paint_ = true;
        // A child window is clipped out of its parent (WS_CLIPCHILDREN): a
        // repaint of the parent shows the child's kept picture and asks it
        // to paint only what it made invalid itself.
        image = PaintWindow(hwnd_, isWindow() ? event->region() : QRegion());
        in_paint_ = false;
    }
    if (!image) return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, *image);
}

void LayerWidget::Mouse(QMouseEvent* event, UINT msg) {
    if (!IsWindow(hwnd_) || msg == 0) return;
    NoteModifiers(event->modifiers());
    const QPoint global = event->globalPosition().toPoint();
    detail::SetCursorPosition(POINT{global.x(), global.y()});
    if (moving_) {
        if (msg == WM_MOUSEMOVE) MoveLoopStep(global);
        if (msg == WM_LBUTTONUP) EndMoveLoop();
        return;
    }
    if (sizing_) {
        if (msg == WM_MOUSEMOVE) SizeLoopStep(global);
        if (msg == WM_LBUTTONUP) EndMoveLoop();
        return;
    }
    const QPoint local = event->position().toPoint();
    const LPARAM client = MAKELPARAM(local.x(), local.y());
    HWND capture = GetCapture();
    if (capture) {
        // The capture window gets everything, wherever the pointer is.
        if (capture != hwnd_) {
            POINT p{global.x(), global.y()};
            ScreenToClient(capture, &p);
            SendMessage(capture, msg, KeyState(event), MAKELPARAM(p.x, p.y));
        } else {
            SendMessage(hwnd_, msg, KeyState(event), client);
        }
        return;
    }
    const LRESULT hit = SendMessage(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
    if (!IsWindow(hwnd_)) return;
    SendMessage(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(static_cast<int>(hit), msg));
    if (!IsWindow(hwnd_)) return;
    ShowSizingCursor(hit);
    if (hit == HTCLIENT) {
        SendMessage(hwnd_, msg, KeyState(event), client);
        return;
    }
    // Outside the client area: leave tracking ends as the pointer crosses.
    if (detail::TakeLeaveTracking(hwnd_)) SendMessage(hwnd_, WM_MOUSELEAVE, 0, 0);
    if (hit == HTCAPTION && msg == WM_LBUTTONDOWN) {
        RECT rc;
        GetWindowRect(hwnd_, &rc);
        grab_offset_ = global - QPoint(rc.left, rc.top);
        moving_ = true;
        SendMessage(hwnd_, WM_ENTERSIZEMOVE, 0, 0);
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && msg == WM_LBUTTONDOWN) {
        RECT rc;
        GetWindowRect(hwnd_, &rc);
        size_start_ = QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
        size_press_ = global;
        sizing_ = hit;
        SendMessage(hwnd_, WM_ENTERSIZEMOVE, 0, 0);
    } else if (hit == HTCAPTION && msg == WM_RBUTTONUP) {
        SendMessage(hwnd_, WM_NCRBUTTONUP, static_cast<WPARAM>(hit), MAKELPARAM(global.x(), global.y()));
    }
}

void LayerWidget::MoveLoopStep(const QPoint& global) {
    const QPoint to = global - grab_offset_;
    // The handler of WM_WINDOWPOSCHANGING may move it elsewhere (snapping).
    SetWindowPos(hwnd_, nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayerWidget::SizeLoopStep(const QPoint& global) {
    // The dragged edges follow the pointer; the window may change the
    // rectangle (WM_SIZING) before it is applied.
    const QPoint d = global - size_press_;
    RECT rc{size_start_.left(), size_start_.top(), size_start_.right() + 1, size_start_.bottom() + 1};
    const LRESULT hit = sizing_;
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) rc.left += d.x();
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) rc.right += d.x();
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) rc.top += d.y();
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) rc.bottom += d.y();
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    SendMessage(hwnd_, WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&rc));
    if (!IsWindow(hwnd_)) return;
    SetWindowPos(hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayerWidget::ShowSizingCursor(LRESULT hit) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: shape = Qt::SizeHorCursor; break;
    case HTTOP:
    case HTBOTTOM: shape = Qt::SizeVerCursor; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = Qt::SizeFDiagCursor; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = Qt::SizeBDiagCursor; break;
    default:
        if (sizing_cursor_) unsetCursor();
        sizing_cursor_ = false;
        return;
    }
    setCursor(shape);
    sizing_cursor_ = true;
}

void LayerWidget::EndMoveLoop() {
    moving_ = false;
    sizing_ = 0;
    if (IsWindow(hwnd_)) SendMessage(hwnd_, WM_EXITSIZEMOVE, 0, 0);
}

void LayerWidget::mousePressEvent(QMouseEvent* event) { Mouse(event, ButtonMessage(event->button(), true)); }

void LayerWidget::mouseReleaseEvent(QMouseEvent* event) { Mouse(event, ButtonMessage(event->button(), false)); }

void LayerWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    UINT msg = ButtonMessage(event->button(), true);
    // Windows of classes without CS_DBLCLKS see the second press as a press.
    if (msg == WM_LBUTTONDOWN && ClassWantsDoubleClicks(hwnd_)) msg = WM_LBUTTONDBLCLK;
    if (msg == WM_RBUTTONDOWN && ClassWantsDoubleClicks(hwnd_)) msg = WM_RBUTTONDBLCLK;
    Mouse(event, msg);
}

void LayerWidget::mouseMoveEvent(QMouseEvent* event) { Mouse(event, WM_MOUSEMOVE); }

void LayerWidget::leaveEvent(QEvent*) {
    if (moving_ || sizing_ || !IsWindow(hwnd_)) return;
    if (detail::TakeLeaveTracking(hwnd_)) SendMessage(hwnd_, WM_MOUSELEAVE, 0, 0);
}

void LayerWidget::keyPressEvent(QKeyEvent* event) {
    if (!IsWindow(hwnd_)) return;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
        // The system menu belongs to the top-level window.
        auto* top = dynamic_cast<LayerWidget*>(window());
        if (top && IsWindow(top->hwnd_)) PostMessage(top->hwnd_, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return;
    }
    NoteModifiers(event->modifiers());
    // Keys go through the queue, so the loop's filters (accelerators) see them.
    if (WPARAM vk = VirtualKeyOf(event->key())) PostMessage(hwnd_, WM_KEYDOWN, vk, KeyLParam(event->modifiers()));
    for (QChar c : event->text())
        if (c.unicode() >= 0x20 || c.unicode() == 0x0D || c.unicode() == 0x08 || c.unicode() == 0x1B)
            PostMessage(hwnd_, WM_CHAR, c.unicode(), KeyLParam(event->modifiers()));
}

void LayerWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!IsWindow(hwnd_)) return;
    NoteModifiers(event->modifiers());
    if (WPARAM vk = VirtualKeyOf(event->key())) PostMessage(hwnd_, WM_KEYUP, vk, KeyLParam(event->modifiers()));
}

void LayerWidget::SyncRecord() {
    if (applying_) return;
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_);
    if (!window) return;
    const QRect g = geometry();
    window->rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void LayerWidget::moveEvent(QMoveEvent*) { SyncRecord(); }

void LayerWidget::resizeEvent(QResizeEvent* event) {
    SyncRecord();
    if (applying_ || !isWindow() || !isVisible() || !event->oldSize().isValid()) return;
    // A size the window manager gave goes the way of one asked for through
    // SetWindowPos: kept within the window's limits, and told to the window
    // (WM_SIZE) from the size it had.
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_);
    if (!window) return;
    window->rect.right = window->rect.left + event->oldSize().width();
    window->rect.bottom = window->rect.top + event->oldSize().height();
    SetWindowPos(hwnd_, nullptr, 0, 0, width(), height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayerWidget::closeEvent(QCloseEvent* event) {
    // The window decides: WM_CLOSE destroys it unless its handler says no.
    event->ignore();
    if (IsWindow(hwnd_)) SendMessage(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool LayerWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const WindowTool& tool : GetWindowTools(hwnd_)) {
            const QRect r(tool.rect.left, tool.rect.top, tool.rect.right - tool.rect.left,
                          tool.rect.bottom - tool.rect.top);
            if (r.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QString::fromStdWString(tool.text), this, r);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    case QEvent::WindowStateChange:
        // Qt reports the layer's own changes too, some of them again later
        // from the platform; what counts is where the state settles.
        if (isWindow()) state_settle_.start();
        break;
    case QEvent::Show:
        // An activated window has the focus itself until it gives it to a
        // control, not its first control as Qt would choose.
        if (isWindow() && !focusWidget()) setFocus(Qt::OtherFocusReason);
        break;
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:  // a modal dialog opened over it
    case QEvent::Hide:
        if (GetCapture() == hwnd_) ReleaseCapture();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

}  // namespace platform::widgets_detail
