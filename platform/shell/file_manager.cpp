#include "platform/shell/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

#include "platform/shell/spawn.h"

namespace platform {
namespace {

constexpr int kBusTimeoutMs = 2000;

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

// A connection of its own for each request, made from the environment as it
// is now: the desktop's session may have come or gone since the last one.
bool AskFileManager(const QString& file) {
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("orvo-file-manager-%1").arg(serial++);
    bool shown = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            // Non-ASCII and reserved characters go percent-encoded, as file URIs must.
            const QString uri = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded(QUrl::FullyEncoded));
            call << QStringList{uri} << QString();
            const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
            shown = reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return shown;
}

}  // namespace

FolderShowing ShowInExplorer(const std::wstring& path) {
    if (path.empty()) return FolderShowing::kNone;
    const QFileInfo info(ToQString(path));
    // The link's target, through every link on the way, or empty when nothing is there.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty()) return FolderShowing::kNone;
    if (AskFileManager(target)) return FolderShowing::kFileManager;
    const QString folder = QFileInfo(target).absolutePath();
    if (SpawnDetached({"xdg-open", folder.toStdString()})) return FolderShowing::kFolderOpened;
    return FolderShowing::kNone;
}

bool MoveToTrash(const std::wstring& path) {
    if (path.empty()) return false;
    QFile file(ToQString(path));
    return file.moveToTrash();
}

const char* FolderShowingName(FolderShowing way) {
    switch (way) {
    case FolderShowing::kFileManager: return "dbus";
    case FolderShowing::kFolderOpened: return "xdg-open";
    default: return "none";
    }
}

}  // namespace platform
