// The QWidget behind one window of the layer (see widget_windows.h).
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "platform/widgets/window_widget.h"
#include "platform/window/messages.h"

namespace platform::widgets_detail {

class LayerWidget : public QWidget, public WindowWidget {
public:
    LayerWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
    QWidget* AsWidget() override { return this; }

    HWND hwnd() const { return hwnd_; }
    // The layer changed the geometry; the resulting Qt events are not news.
    void ApplyGeometry(const QRect& rect) override;
    // Shows the back buffer under rect now (a window DC was released).
    void Flush(const QRect& rect) override;
    bool in_paint() const { return in_paint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Mouse(QMouseEvent* event, UINT msg);
    void MoveLoopStep(const QPoint& global);
    void EndMoveLoop();
    void SizeLoopStep(const QPoint& global);
    void ShowSizingCursor(LRESULT hit);
    void SyncRecord();
    void StateSettled();

    HWND hwnd_;
    bool applying_ = false;
    bool flushing_ = false;
    bool in_paint_ = false;
    bool moving_ = false;
    LRESULT sizing_ = 0;         // the border being dragged (HTLEFT ...), 0 when none
    QRect size_start_;           // the window's rectangle at the press
    QPoint size_press_;          // the pointer at the press
    bool sizing_cursor_ = false;  // the layer set a size cursor
    QTimer state_settle_;
    QPoint grab_offset_;  // from the window's top-left corner to the pointer
};

}  // namespace platform::widgets_detail
