// The screen side of the standard controls (static, button, check box, radio
// button, group box, combo box, list box; the edit control lives with the
// tree control) and of dialog windows: Qt
// widgets behind windows of the layer. A control's messages reach its widget
// through the class procedure; what the user does comes back to the parent
// as WM_COMMAND, and keys and focus changes pass the control's own window
// procedure first, so that a subclass sees them.
#pragma once

#include <QKeyEvent>
#include <QWidget>
#include <string>

#include "platform/widgets/window_widget.h"
#include "platform/window/controls.h"

namespace platform::widgets_detail {

// Registers the control classes, the dialog class and their widgets.
void RegisterDialogControls();

class ControlWidget : public WindowWidget {
public:
    explicit ControlWidget(HWND hwnd);
    HWND hwnd() const { return hwnd_; }
    void ApplyGeometry(const QRect& rect) override { AsWidget()->setGeometry(rect); }
    void Flush(const QRect&) override {}
    // The class procedure's share of the control's messages.
    virtual LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
    // WM_COMMAND with the notification code to the parent.
    void Command(UINT code) const;

protected:
    // Hands a key to the window procedure; true when it came back for Qt's
    // own handling (no subclass took it).
    bool KeyThroughWindow(QKeyEvent* event);
    void FocusThroughWindow(bool gained);
    DWORD window_style() const { return style_; }

private:
    HWND hwnd_;
    DWORD style_;
};

// A window that is a dialog or a page of one: a plain surface for controls
// that turns Enter and Escape into the dialog's commands.
class DialogWidget : public QWidget, public WindowWidget {
public:
    DialogWidget(HWND hwnd, QWidget* parent, bool child);
    QWidget* AsWidget() override { return this; }
    void ApplyGeometry(const QRect& rect) override;
    void Flush(const QRect&) override {}
    HWND hwnd() const { return hwnd_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SyncRecord();
    // The command Enter gives: the focused push button's, else the default
    // button's, else IDOK. 0 when that button is disabled.
    int EnterCommand(HWND* control) const;

    HWND hwnd_;
    bool child_;
    bool applying_ = false;
};

}  // namespace platform::widgets_detail
