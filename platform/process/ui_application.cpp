#include "platform/process/ui_application.h"

#include <QApplication>

namespace platform {

struct UiApplication::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {
        // The controller is a message-only window: the program ends by its exit
        // command, never because its last visible window closed.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    QApplication app;
};

UiApplication::UiApplication(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
UiApplication::~UiApplication() = default;

}  // namespace platform
