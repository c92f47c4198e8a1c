#!/usr/bin/python3
"""A stand-in org.freedesktop.Notifications server for desktop tests.

Owns the name on the session bus and appends one JSON line per Notify call
to the file named by its first argument: {"app", "summary", "body", "hints"}.
NOTIFY_STUB_CAPS (comma separated) sets the capabilities it reports.
While a file named like the log with ".refuse" appended exists, every Notify
call is answered with an error instead, as by a server that takes nothing.
"""
import json
import os
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

log_path = sys.argv[1]
capabilities = [c for c in os.environ.get("NOTIFY_STUB_CAPS", "body").split(",") if c]
counter = 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global counter
    if method == "Notify" and os.path.exists(log_path + ".refuse"):
        invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused", "refused for a test")
    elif method == "Notify":
        app, _replaces, _icon, summary, body, _actions, hints, timeout = params.unpack()
        counter += 1
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"app": app, "summary": summary, "body": body,
                                  "hints": {k: str(v) for k, v in hints.items()},
                                  "timeout": timeout}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (counter,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stub", "vantle-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    with open(log_path + ".ready", "w", encoding="utf-8") as ready:
        ready.write("ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, None)
GLib.MainLoop().run()
