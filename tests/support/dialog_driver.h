// Drives a dialog of the program as a user does, with real input on its
// controls' widgets: clicks, typing, rows of list controls.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

#include "base/string_conversions.h"
#include "platform/dialog/dialog.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/list_view.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_pos.h"

namespace orvo_test {

inline std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// Keys reach controls through the window queue: run it until it rests.
inline void Settle() {
    platform::SettleMessageQueue();
    QApplication::processEvents();
    platform::SettleMessageQueue();
}

inline QWidget* ControlWidget(platform::HWND dialog, int id) {
    platform::HWND control = platform::GetDlgItem(dialog, id);
    return control ? platform::WidgetOfWindow(control) : nullptr;
}

// A left click where a user aims: a check box on its box, else the middle.
inline bool ClickControl(platform::HWND dialog, int id) {
    QWidget* widget = ControlWidget(dialog, id);
    if (!widget) return false;
    QPoint at = widget->rect().center();
    if (qobject_cast<QCheckBox*>(widget)) at = QPoint(8, widget->height() / 2);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    return true;
}

// Focus, select all and type, as the keyboard brings the text.
inline bool TypeInto(platform::HWND dialog, int id, const std::wstring& text) {
    QWidget* widget = ControlWidget(dialog, id);
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (!edit) return false;
    platform::SetFocus(platform::GetDlgItem(dialog, id));
    edit->selectAll();
    if (text.empty()) QTest::keyClick(edit, Qt::Key_Delete);
    const QString typed = QString::fromStdWString(text);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(edit, static_cast<char>(c.unicode()));
            continue;
        }
        // What no key names comes as an input method brings it.
        QString piece(c);
        if (c.isHighSurrogate() && i + 1 < typed.size()) piece += typed[++i];
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(edit, &release);
    }
    Settle();
    return true;
}

// A key to the control, as the keyboard gives it to the focus.
inline bool PressKey(platform::HWND dialog, int id, Qt::Key key) {
    QWidget* widget = ControlWidget(dialog, id);
    if (!widget) return false;
    QTest::keyClick(widget, key);
    Settle();
    return true;
}

// A click (or double click) on a row of a report list control.
inline bool ClickRow(platform::HWND dialog, int id, int row, bool twice = false) {
    platform::HWND control = platform::GetDlgItem(dialog, id);
    auto* view = qobject_cast<QAbstractItemView*>(control ? platform::WidgetOfWindow(control) : nullptr);
    if (!view || row < 0 || row >= platform::ListView_GetItemCount(control)) return false;
    platform::SendMessage(control, platform::LVM_ENSUREVISIBLE, static_cast<platform::WPARAM>(row), platform::FALSE);
    const platform::RECT rc = platform::ListView_GetSubItemRect(control, row, 0, platform::LVIR_LABEL);
    const QPoint at = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top).center() - view->viewport()->pos();
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    return true;
}

inline bool ControlEnabled(platform::HWND dialog, int id) {
    return platform::IsWindowEnabled(platform::GetDlgItem(dialog, id)) != platform::FALSE;
}

// Runs the UI thread's loop until ready() or `ms` pass.
inline bool WaitUntil(const std::function<bool()>& ready, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

// Runs `dialog` modally with `steps` acting on it from inside its loop; a
// dialog the steps leave open is cancelled as Escape would.
inline platform::INT_PTR RunModal(platform::Dialog& dialog, const std::function<void(platform::HWND)>& steps,
                                  platform::HWND owner = nullptr) {
    platform::SetModalDialogHook([&](platform::HWND hwnd) {
        steps(hwnd);
        if (platform::IsWindow(hwnd) && platform::IsWindowVisible(hwnd))
            platform::SendMessage(hwnd, platform::WM_COMMAND, platform::MAKEWPARAM(platform::IDCANCEL, platform::BN_CLICKED), 0);
    });
    const platform::INT_PTR result = dialog.DoModal(owner);
    platform::SetModalDialogHook(nullptr);
    return result;
}

}  // namespace orvo_test
