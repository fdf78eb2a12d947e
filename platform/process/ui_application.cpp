#include "platform/process/ui_application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <vector>

namespace platform {

namespace {

// Every word of the program is Chinese, so the toolkit's own words (file
// dialogs, message box buttons) are too, whatever the user's locale.
constexpr const char* kQtCatalogues[] = {"qtbase_zh_CN"};

}  // namespace

struct UiApplication::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {
        // The controller is a message-only window: the program ends by its exit
        // command, never because its last visible window closed.
        QApplication::setQuitOnLastWindowClosed(false);
        LoadQtTranslations();
    }
    ~Impl() {
        for (const auto& t : translators) QCoreApplication::removeTranslator(t.get());
    }

    void LoadQtTranslations() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const char* name : kQtCatalogues) {
            auto translator = std::make_unique<QTranslator>();
            // Missing catalogues (the translations package not installed) leave English.
            if (!translator->load(QString::fromLatin1(name), folder)) continue;
            QCoreApplication::installTranslator(translator.get());
            translators.push_back(std::move(translator));
        }
    }

    QApplication app;
    std::vector<std::unique_ptr<QTranslator>> translators;
};

UiApplication::UiApplication(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
UiApplication::~UiApplication() = default;

}  // namespace platform
