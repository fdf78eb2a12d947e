// The process's GUI application speaks Chinese in the toolkit's own dialogs
// (file choosers, message box buttons) whatever the user's locale says.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "platform/process/ui_application.h"

namespace {

TEST(UiApplication, QtsOwnWordsAreChineseInAnEnglishLocale) {
    const struct {
        const char* context;
        const char* english;
        const char* chinese;
    } words[] = {
        {"QPlatformTheme", "Cancel", "取消"},
        {"QPlatformTheme", "&Yes", "是(&Y)"},
        {"QFileDialog", "Look in:", "查找范围："},
    };
    for (const auto& w : words)
        EXPECT_EQ(QCoreApplication::translate(w.context, w.english).toStdString(), w.chinese) << w.english;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en", 1);
    platform::UiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
