#include "platform/tray/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QPointer>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/shell/special_folders.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"

namespace platform {
namespace {

struct IconRecord {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT callback = 0;
    std::wstring tip;
    QPointer<QSystemTrayIcon> qt;
    // The last Trigger that may still begin a double click.
    std::optional<WindowClockTime> last_trigger;
};

// The icons live on the Qt thread only, like the windows that own them.
std::vector<std::unique_ptr<IconRecord>>& Icons() {
    static auto* icons = new std::vector<std::unique_ptr<IconRecord>>;
    return *icons;
}

bool OnQtThread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Icons of windows that are gone go with them.
void DropDeadIcons() {
    auto& icons = Icons();
    for (auto it = icons.begin(); it != icons.end();) {
        if (IsWindow((*it)->hwnd)) {
            ++it;
            continue;
        }
        if ((*it)->qt) delete (*it)->qt.data();
        it = icons.erase(it);
    }
}

IconRecord* FindIcon(HWND hwnd, UINT id) {
    DropDeadIcons();
    for (auto& icon : Icons())
        if (icon->hwnd == hwnd && icon->id == id) return icon.get();
    return nullptr;
}

QIcon* IconOf(HICON icon) { return reinterpret_cast<QIcon*>(icon); }

std::wstring TipOf(const NOTIFYICONDATA& data) {
    return std::wstring(data.szTip, wcsnlen(data.szTip, sizeof data.szTip / sizeof data.szTip[0]));
}

void Post(const IconRecord& icon, UINT mouse_message) {
    PostMessage(icon.hwnd, icon.callback, icon.id, static_cast<LPARAM>(mouse_message));
}

bool Offscreen();

// Tells every icon's owner that a tray host (re)appeared, as a restarted
// shell announces itself, so that each adds its icon again.
void AnnounceHost() {
    static const UINT created = RegisterWindowMessage(L"TaskbarCreated");
    DropDeadIcons();
    std::vector<HWND> told;
    for (auto& icon : Icons()) {
        if (std::find(told.begin(), told.end(), icon->hwnd) != told.end()) continue;
        told.push_back(icon->hwnd);
        PostMessage(icon->hwnd, created, 0, 0);
    }
}

// Watches for a tray host appearing: a StatusNotifierWatcher taking its name
// on the session bus, or (XEmbed) the tray becoming available.
class HostWatch : public QObject {
public:
    HostWatch() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                                    QDBusServiceWatcher::WatchForRegistration, this);
            connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [] { AnnounceHost(); });
        }
        available_ = TrayHostAvailable();
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            const bool now = TrayHostAvailable();
            if (now && !available_) AnnounceHost();
            available_ = now;
        });
        poll->start(1000);
    }

private:
    bool available_ = false;
};

void EnsureHostWatch() {
    static HostWatch* watch = nullptr;
    if (!watch) {
        watch = new HostWatch;
        watch->setParent(QCoreApplication::instance());  // goes with the application
    }
}

// The offscreen platform has no desktop to put an icon on: the record is all
// there is, and clicks come only through ActivateTrayIcon.
bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void Apply(IconRecord& icon, const NOTIFYICONDATA& data) {
    if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
    if (data.uFlags & NIF_TIP) icon.tip = TipOf(data);
    if (Offscreen()) return;
    if (!icon.qt) {
        icon.qt = new QSystemTrayIcon(QCoreApplication::instance());
        HWND hwnd = icon.hwnd;
        UINT id = icon.id;
        // Qt shows no menu of its own: the right click is the owner's.
        QObject::connect(icon.qt.data(), &QSystemTrayIcon::activated, icon.qt.data(),
                         [hwnd, id](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 ActivateTrayIcon(hwnd, id, TrayActivation::kTrigger);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 ActivateTrayIcon(hwnd, id, TrayActivation::kDoubleClick);
                                 break;
                             case QSystemTrayIcon::Context:
                                 ActivateTrayIcon(hwnd, id, TrayActivation::kContext);
                                 break;
                             default:
                                 break;
                             }
                         });
    }
    if ((data.uFlags & NIF_ICON) && data.hIcon) icon.qt->setIcon(*IconOf(data.hIcon));
    // Qt refuses to show an icon without a picture.
    if (icon.qt->icon().isNull()) {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        icon.qt->setIcon(QIcon(blank));
    }
    if (data.uFlags & NIF_TIP) icon.qt->setToolTip(QString::fromStdWString(icon.tip));
    if (!icon.qt->isVisible()) icon.qt->show();
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
    if (!data || !OnQtThread() || !IsWindow(data->hWnd)) return FALSE;
    IconRecord* icon = FindIcon(data->hWnd, data->uID);
    switch (message) {
    case NIM_ADD:
        EnsureHostWatch();
        if (!icon) {
            Icons().push_back(std::make_unique<IconRecord>());
            icon = Icons().back().get();
            icon->hwnd = data->hWnd;
            icon->id = data->uID;
        }
        Apply(*icon, *data);
        return TRUE;
    case NIM_MODIFY:
        if (!icon) return FALSE;
        Apply(*icon, *data);
        return TRUE;
    case NIM_DELETE: {
        if (!icon) return FALSE;
        if (icon->qt) delete icon->qt.data();
        auto& icons = Icons();
        icons.erase(std::find_if(icons.begin(), icons.end(), [icon](const auto& i) { return i.get() == icon; }));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

HICON LoadProgramIcon(int id) {
    static auto* loaded = new std::map<int, QIcon*>;  // resources live for the whole run
    auto it = loaded->find(id);
    if (it != loaded->end()) return reinterpret_cast<HICON>(it->second);
    const QString path = QString::fromStdString(ResourceFolder() + "/icons/" + std::to_string(id) + ".png");
    QPixmap pixmap;
    if (!pixmap.load(path)) return nullptr;
    auto* icon = new QIcon(pixmap);
    loaded->emplace(id, icon);
    return reinterpret_cast<HICON>(icon);
}

bool TrayHostAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && !Offscreen() &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIconShown(HWND hwnd) {
    if (!TrayHostAvailable()) return false;
    DropDeadIcons();
    for (auto& icon : Icons())
        if (icon->hwnd == hwnd && icon->qt && icon->qt->isVisible()) return true;
    return false;
}

UINT GetDoubleClickTime() {
    constexpr UINT kWithoutDesktop = 500;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return kWithoutDesktop;
    return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool ActivateTrayIcon(HWND hwnd, UINT id, TrayActivation how) {
    IconRecord* icon = FindIcon(hwnd, id);
    if (!icon) return false;
    // The click was on the desktop's tray, not in our windows: a menu the
    // owner opens "at the cursor" must open at the icon.
    RefreshCursorPos();
    const WindowClockTime now = WindowClockNow();
    switch (how) {
    case TrayActivation::kTrigger: {
        const bool second = icon->last_trigger &&
                            now - *icon->last_trigger < std::chrono::milliseconds(GetDoubleClickTime());
        if (second) {
            // A third click starts over.
            icon->last_trigger.reset();
            Post(*icon, WM_LBUTTONDBLCLK);
        } else {
            icon->last_trigger = now;
        }
        Post(*icon, WM_LBUTTONUP);
        return true;
    }
    case TrayActivation::kDoubleClick:
        // The second press ends a double click; its release never comes, so
        // it is made up here and the owner's double-click state clears.
        icon->last_trigger.reset();
        Post(*icon, WM_LBUTTONDBLCLK);
        Post(*icon, WM_LBUTTONUP);
        return true;
    case TrayActivation::kContext:
        Post(*icon, WM_RBUTTONUP);
        return true;
    }
    return false;
}

std::wstring TrayIconTip(HWND hwnd, UINT id) {
    IconRecord* icon = FindIcon(hwnd, id);
    return icon ? icon->tip : std::wstring();
}

}  // namespace platform
