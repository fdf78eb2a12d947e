/*
 * Offers one fixed set of string properties on the session bus, and installs the files by which
 * the bus can start the program on demand. Start registers an AutomationObject, which reports each
 * message to on_call and answers from its own copy of the properties; Stop takes it off again.
 * RegisterAutomationClass and UnregisterAutomationClass touch only files and need no running
 * server.
 */
#include "platform/dbus/automation_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/shell/special_folders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string InterfaceXml(const AutomationClass& c) {
    // Shared by introspect and the installed description file. Every property is declared as a
    // read-only string.
    std::string xml = "  <interface name=\"" + c.interface + "\">\n";
    for (const auto& property : c.properties)
        xml += "    <property name=\"" + property.first + "\" type=\"s\" access=\"read\"/>\n";
    return xml + "  </interface>\n";
}

// One object answers every client; its properties never change.
class AutomationObject : public QDBusVirtualObject {
public:
    AutomationObject(AutomationClass c, std::function<void()> on_call)
        : class_(std::move(c)), on_call_(std::move(on_call)) {}

    QString introspect(const QString&) const override { return Q(InterfaceXml(class_)); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Runs before the message is looked at, so a refused call counts too.
        if (on_call_) on_call_();
        const QList<QVariant> args = message.arguments();
        QDBusMessage reply;
        // A Get or GetAll with the wrong number of arguments matches neither branch and is
        // answered as an unknown method.
        if (message.interface() == kPropertiesInterface && message.member() == QLatin1String("Get") &&
            args.size() == 2) {
            reply = Get(message, args[0].toString(), args[1].toString());
        } else if (message.interface() == kPropertiesInterface && message.member() == QLatin1String("GetAll") &&
                   args.size() == 1) {
            QVariantMap all;
            // An empty interface name means all properties; a foreign one gives an empty map, not
            // an error.
            if (args[0].toString().isEmpty() || args[0].toString() == Q(class_.interface)) {
                for (const auto& property : class_.properties) all.insert(Q(property.first), Q(property.second));
            }
            reply = message.createReply(QVariant::fromValue(all));
        } else if (message.interface() == kPropertiesInterface && message.member() == QLatin1String("Set")) {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                             QStringLiteral("The properties are read-only."));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method."));
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusMessage Get(const QDBusMessage& message, const QString& interface, const QString& name) const {
        const auto found = class_.properties.find(name.toStdString());
        if ((!interface.isEmpty() && interface != Q(class_.interface)) || found == class_.properties.end())
            return message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property."));
        // Get must answer with a variant, hence QDBusVariant; a bare QString would go out as a
        // plain string.
        return message.createReply(QVariant::fromValue(QDBusVariant(Q(found->second))));
    }

    AutomationClass class_;
    std::function<void()> on_call_;
};

fs::path DBusDataFolder() { return fs::path(CommonAppDataFolder()) / "dbus-1"; }
fs::path ServiceFile(const AutomationClass& c) { return DBusDataFolder() / "services" / (c.bus_name + ".service"); }
fs::path InterfaceFile(const AutomationClass& c) { return DBusDataFolder() / "interfaces" / (c.interface + ".xml"); }

// The bus reads Exec like a desktop entry: quoted when it holds a space.
std::string ExecWord(const std::string& word) {
    // A tab, quote, backslash, backtick or dollar sign calls for quoting too: /opt/my app becomes
    // "/opt/my app", and a$b becomes "a\$b". A plain or empty word comes back as it is.
    if (word.find_first_of(" \t\"\\`$") == std::string::npos) return word;
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\' || c == '`' || c == '$') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool WriteReplacing(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // In the same folder, so the rename stays within one file system and replaces the old file in
    // one step. The added ending also keeps a bus that looks for .service files from reading a
    // half-written one.
    const fs::path temporary = fs::path(path) += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes the buffered text out, so a full disk shows in good() and not only at closing.
        out.flush();
        if (!out.good()) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

}  // namespace

struct AutomationServer::Impl {
    std::unique_ptr<AutomationObject> object;
    // Kept for Stop, which must give back the same name and path.
    AutomationClass automation_class;
    bool name_claimed = false;
};

AutomationServer::AutomationServer() : impl_(std::make_unique<Impl>()) {}
AutomationServer::~AutomationServer() { Stop(); }

bool AutomationServer::Start(const AutomationClass& automation_class, std::function<void()> on_call) {
    Stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    impl_->automation_class = automation_class;
    impl_->object = std::make_unique<AutomationObject>(automation_class, std::move(on_call));
    // The object goes on the bus before the name, so a client that finds the name finds the object
    // as well.
    if (!bus.registerVirtualObject(Q(automation_class.object_path), impl_->object.get())) {
        impl_->object.reset();
        return false;
    }
    // If the name cannot be had, Start returns false but the object stays registered until Stop.
    impl_->name_claimed = bus.registerService(Q(automation_class.bus_name));
    return impl_->name_claimed;
}

void AutomationServer::Stop() {
    if (!impl_->object) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Start's order reversed: the name goes first, and the object is taken off the bus before it
    // is destroyed.
    if (impl_->name_claimed) bus.unregisterService(Q(impl_->automation_class.bus_name));
    bus.unregisterObject(Q(impl_->automation_class.object_path));
    impl_->object.reset();
    impl_->name_claimed = false;
}

bool RegisterAutomationClass(const AutomationClass& automation_class, const std::string& program,
                             const std::string& argument) {
    if (program.empty()) return false;
    const std::string service = "[D-BUS Service]\nName=" + automation_class.bus_name + "\nExec=" +
                                ExecWord(program) + " " + ExecWord(argument) + "\n";
    const std::string description =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n" +
        InterfaceXml(automation_class) + "</node>\n";
    return WriteReplacing(ServiceFile(automation_class), service) &&
           WriteReplacing(InterfaceFile(automation_class), description);
}

bool UnregisterAutomationClass(const AutomationClass& automation_class) {
    std::error_code error;
    // A file that is not there is no error; the result depends on both being absent afterwards, so
    // a second call also returns true.
    fs::remove(ServiceFile(automation_class), error);
    fs::remove(InterfaceFile(automation_class), error);
    return !fs::exists(ServiceFile(automation_class), error) && !fs::exists(InterfaceFile(automation_class), error);
}

}  // namespace platform
