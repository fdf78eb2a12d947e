// The GUI application of the process: made once on the first thread, which
// becomes the UI thread whose message loop Qt's event loop drives.
#pragma once

#include <memory>

namespace platform {

class UiApplication {
public:
    // Keeps argc and argv for the toolkit, which may take its own options.
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
