#!/usr/bin/python3
"""A desktop's RemoteDesktop portal backend for the Wayland typing tests: the
real xdg-desktop-portal frontend finds it through vantle-typing.portal and
forwards the program's calls here.

It implements org.freedesktop.impl.portal.RemoteDesktop as a desktop does
for a keyboard: CreateSession, SelectDevices, Start and the Notify calls,
with the impl Session objects it creates. Start asks the user, as the
desktop's consent dialog would, unless the session is restored
(typing_consent.py). The user's answer is set through the control interface
org.vantle.RemoteDesktopUser.Answer(allow): true allows, false declines.

Each call is appended to the log file (first argument) as a JSON line; a
keysym pressed or released is logged as {"call": "Keysym", "keysym": N,
"state": 0|1}, the way the test reads back what reached the desktop.
"""
import json
import sys

from gi.repository import Gio, GLib

from typing_consent import KeyboardConsent

NAME = "org.freedesktop.impl.portal.desktop.vantletyping"
PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="NotifyPointerMotion">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="d" direction="in"/>
      <arg type="d" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.vantle.RemoteDesktopUser">
    <method name="Answer"><arg type="b" direction="in"/></method>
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
KEYBOARD = 1
VENDOR = "vantletyping"

log_path = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
# session handle -> {"registration": id, "app_id": id, "restored": bool, "persist": mode, "devices": types}
sessions = {}
consent = KeyboardConsent()


def log(entry):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(entry) + "\n")


def on_session_call(connection, sender, path, interface, method, params, invocation):
    if method == "Close":
        log({"call": "Close", "session": path})
        session = sessions.pop(path, None)
        if session is not None:
            connection.unregister_object(session["registration"])
    invocation.return_value(None)


def answer(invocation, response, results):
    invocation.return_value(GLib.Variant("(ua{sv})", (response, results)))


def on_call(connection, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "CreateSession":
        _handle, session, app_id, _options = args
        registration = connection.register_object(
            session, Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0], on_session_call,
            lambda *a: GLib.Variant("u", 1), None)
        sessions[session] = {"registration": registration, "app_id": app_id, "restored": False, "persist": 0,
                             "devices": 0}
        log({"call": "CreateSession", "session": session, "app_id": app_id})
        answer(invocation, 0, {})
    elif method == "SelectDevices":
        _handle, session, _app_id, options = args
        entry = sessions[session]
        entry["devices"] = options.get("types", 0)
        entry["persist"] = options.get("persist_mode", 0)
        restore = options.get("restore_data")
        entry["restored"] = consent.select(entry["app_id"], restore[2] if restore and restore[0] == VENDOR else None)
        log({"call": "SelectDevices", "session": session, "types": entry["devices"],
             "persist_mode": entry["persist"], "restore_data": restore is not None,
             "restored": entry["restored"]})
        answer(invocation, 0, {})
    elif method == "Start":
        _handle, session, _app_id, _parent, _options = args
        entry = sessions[session]
        allowed, asked, data = consent.start(entry["app_id"], entry["restored"], entry["persist"])
        log({"call": "Start", "session": session, "asked": asked, "allowed": allowed})
        if not allowed:
            answer(invocation, 1, {})
            return
        results = {"devices": GLib.Variant("u", entry["devices"] & KEYBOARD)}
        if data is not None:
            results["persist_mode"] = GLib.Variant("u", entry["persist"])
            results["restore_data"] = GLib.Variant("(suv)", (VENDOR, 1, GLib.Variant("s", data)))
        answer(invocation, 0, results)
    elif method in ("NotifyKeyboardKeysym", "NotifyKeyboardKeycode"):
        session, _options, code, pressed = args
        log({"call": "Keysym" if method == "NotifyKeyboardKeysym" else "Keycode", "session": session,
             "keysym" if method == "NotifyKeyboardKeysym" else "keycode": code, "state": pressed})
        invocation.return_value(None)
    elif method == "NotifyPointerMotion":
        invocation.return_value(None)
    elif method == "Answer":
        (consent.allow,) = args
        log({"call": "Answer", "allow": consent.allow})
        invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", KEYBOARD if name == "AvailableDeviceTypes" else 2)


info = Gio.DBusNodeInfo.new_for_xml(XML)
for interface in info.interfaces:
    bus.register_object(PATH, interface, on_call, on_property, None)


def on_name(connection, name):
    open(log_path + ".ready", "w").close()


Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
GLib.MainLoop().run()
