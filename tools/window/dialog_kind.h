// What the dialog kinds of orvo-window share: the dialog opened modeless
// over the stand-in controller (the commands then drive it as the user
// would drive it modally), "closed RESULT" once it ends, and the library
// world of library_world.h. At the end a dialog still open is cancelled.
// Answers that arrive from a server are waited for with
//   until-enabled ID 0|1    real time until the control is so, 10 s at most,
//                           else "timeout ID" and exit 1
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_pos.h"
#include "tools/window/library_world.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"

namespace orvo_window {

// Calls back when the dialog's window hides, as ending a dialog does.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> hidden) : hidden_(std::move(hidden)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && hidden_) hidden_();
        return false;
    }

private:
    std::function<void()> hidden_;
};

class DialogKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override { return world_.TakeOption(args, at); }

    bool Open(World& world) override {
        if (!world_.Open()) return false;
        dialog_ = Make();
        if (!dialog_) return false;
        if (!dialog_->Create(world.controller->hwnd())) {
            Out("error the dialog cannot be made");
            return false;
        }
        if (QWidget* widget = platform::WidgetOfWindow(dialog_->hwnd())) {
            watch_ = std::make_unique<HideWatch>([this] { Ended(); });
            widget->installEventFilter(watch_.get());
        }
        return true;
    }
    platform::HWND window() override { return dialog_ ? dialog_->hwnd() : nullptr; }
    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        if (verb != "until-enabled") return world_.Run(verb, args, ok);
        int id = 0, enabled = 0;
        *ok = (args >> id >> enabled) && dialog_ && platform::GetDlgItem(dialog_->hwnd(), id);
        if (*ok) UntilEnabled(id, enabled != 0);
        return true;
    }
    void Close() override {
        if (dialog_ && platform::IsWindow(dialog_->hwnd()) && platform::IsWindowVisible(dialog_->hwnd()))
            platform::SendMessage(dialog_->hwnd(), platform::WM_COMMAND,
                                  platform::MAKEWPARAM(platform::IDCANCEL, platform::BN_CLICKED), 0);
        if (QWidget* widget = dialog_ && dialog_->hwnd() ? platform::WidgetOfWindow(dialog_->hwnd()) : nullptr)
            widget->removeEventFilter(watch_.get());
        dialog_.reset();
        world_.Finish();
    }

protected:
    // The dialog, made; null after printing "error ..." when it cannot be.
    virtual std::unique_ptr<platform::Dialog> Make() = 0;
    // Once the dialog ended, after "closed RESULT".
    virtual void AfterEnd(platform::INT_PTR) {}

    LibraryWorld& library_world() { return world_; }

private:
    void UntilEnabled(int id, bool enabled) {
        QElapsedTimer timer;
        timer.start();
        while ((platform::IsWindowEnabled(platform::GetDlgItem(dialog_->hwnd(), id)) != 0) != enabled) {
            if (timer.elapsed() > 10000) {
                Out("timeout " + std::to_string(id));
                std::exit(1);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            platform::SettleMessageQueue();
        }
    }

    void Ended() {
        if (!dialog_) return;
        Out("closed " + std::to_string(dialog_->result()));
        AfterEnd(dialog_->result());
    }

    LibraryWorld world_;
    std::unique_ptr<platform::Dialog> dialog_;
    std::unique_ptr<HideWatch> watch_;
};

}  // namespace orvo_window
