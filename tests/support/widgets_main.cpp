// main() for tests of the program's windows: a QApplication on Qt's
// offscreen platform unless the environment names another (Xvfb), with the
// window layer's widgets in place.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/widgets/widget_windows.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
