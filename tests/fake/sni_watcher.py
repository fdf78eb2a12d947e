#!/usr/bin/python3
"""A StatusNotifierWatcher on the session bus for tests: it says a host is
registered (so that Qt shows its tray icons as StatusNotifierItems), takes
item registrations and prints one line per event on standard output:
"ready", "registered SERVICE PATH", "unregistered SERVICE". It runs until
killed."""

import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []


def say(line):
    print(line, flush=True)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        arg = params.unpack()[0]
        # Qt passes its object path or a service name; the sender owns it.
        service, obj = (sender, arg) if arg.startswith("/") else (arg, "/StatusNotifierItem")
        key = service + obj
        if key not in items:
            items.append(key)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (key,)))
        say("registered %s %s" % (service, obj))
        watch_owner(connection, service, key)
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def watch_owner(connection, service, key):
    def vanished(*_):
        if key in items:
            items.remove(key)
            say("unregistered %s" % service)
    Gio.bus_watch_name_on_connection(connection, service, Gio.BusNameWatcherFlags.NONE, None, vanished)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)


def on_name(connection, name):
    say("ready")


def on_lost(connection, name):
    say("error the watcher name is taken")
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
GLib.MainLoop().run()
