#!/usr/bin/python3
"""A desktop's GlobalShortcuts portal backend for the Wayland tests: the
real xdg-desktop-portal frontend finds it through vantle-test.portal and
forwards the program's calls here.

It implements org.freedesktop.impl.portal.GlobalShortcuts (CreateSession,
BindShortcuts, ListShortcuts, and the Activated and Deactivated signals)
with the impl Session objects it creates. A bind takes the preferred trigger
as it is and reports it as "Press <trigger>", as a desktop describes the
keys it bound. Each call is appended to the log file (first argument) as a
JSON line. The test plays the desktop's part through the control interface
org.vantle.ShortcutsDesktop: Press(token) sends Activated with that
activation token, then Deactivated, for every bound shortcut.
"""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.impl.portal.desktop.vantletest"
PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o"/><arg type="a(sa{sv})"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.vantle.ShortcutsDesktop">
    <method name="Press"><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
SESSION_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
# session handle -> {shortcut id: trigger description}; and its registration.
sessions = {}
session_objects = {}


def log(entry):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(entry) + "\n")


def shortcut_list(bound):
    return GLib.Variant("a(sa{sv})", [
        (shortcut_id, {"description": GLib.Variant("s", description),
                       "trigger_description": GLib.Variant("s", trigger)})
        for shortcut_id, (description, trigger) in bound.items()])


def on_session_call(connection, sender, path, interface, method, params, invocation):
    if method == "Close":
        log({"call": "Close", "session": path})
        sessions.pop(path, None)
        connection.unregister_object(session_objects.pop(path))
    invocation.return_value(None)


def on_call(connection, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "CreateSession":
        _handle, session, app_id, _options = args
        sessions[session] = {}
        session_objects[session] = connection.register_object(
            session, Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0], on_session_call,
            lambda *a: GLib.Variant("u", 1), None)
        log({"call": "CreateSession", "session": session, "app_id": app_id})
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcut_list({})})))
    elif method == "BindShortcuts":
        _handle, session, shortcuts, _parent, _options = args
        bound = sessions.setdefault(session, {})
        for shortcut_id, properties in shortcuts:
            preferred = properties.get("preferred_trigger", "")
            bound[shortcut_id] = (properties.get("description", ""), f"Press {preferred}" if preferred else "")
        log({"call": "BindShortcuts", "session": session,
             "shortcuts": [[shortcut_id, properties] for shortcut_id, properties in shortcuts]})
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcut_list(bound)})))
    elif method == "ListShortcuts":
        _handle, session = args
        log({"call": "ListShortcuts", "session": session})
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcut_list(sessions.get(session, {}))})))
    elif method == "Press":
        (token,) = args
        log({"call": "Press", "token": token})
        stamp = GLib.get_monotonic_time() // 1000
        for session, bound in sessions.items():
            for shortcut_id in bound:
                options = {"activation_token": GLib.Variant("s", token)} if token else {}
                for signal in ("Activated", "Deactivated"):
                    connection.emit_signal(None, PATH, "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                                           GLib.Variant("(osta{sv})", (session, shortcut_id, stamp, options)))
        invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


info = Gio.DBusNodeInfo.new_for_xml(XML)
for interface in info.interfaces:
    bus.register_object(PATH, interface, on_call, on_property, None)


def on_name(connection, name):
    open(log_path + ".ready", "w").close()


Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
GLib.MainLoop().run()
