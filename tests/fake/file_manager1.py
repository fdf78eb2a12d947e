#!/usr/bin/python3
"""A file manager on the session bus for tests: it owns
org.freedesktop.FileManager1 and appends one line per ShowItems call to the
record file given as its argument: "ShowItems URI STARTUP" per URI, after a
first line "ready" once the name is owned. It runs until killed."""

import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""

record = sys.argv[1]


def note(line):
    with open(record, "a", encoding="utf-8") as out:
        out.write(line + "\n")


def on_call(connection, sender, path, interface, method, params, invocation):
    uris, startup = params.unpack()
    for uri in uris:
        note("%s %s %s" % (method, uri, startup or "-"))
    invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)


def on_name(connection, name):
    note("ready")


def on_lost(connection, name):
    note("error the name is taken")
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
GLib.MainLoop().run()
