#!/usr/bin/python3
"""A stand-in for the desktop portal's frontend as it behaves from 1.21 on,
which Debian 12's 1.16 does not: a program that is not sandboxed must tell
its app id through org.freedesktop.host.portal.Registry.Register before any
other call, or CreateSession is refused ("An app id is required"); and
Activated carries the desktop's activation token in its options.

It serves org.freedesktop.portal.Desktop itself (GlobalShortcuts and the
registry) and plays the desktop's part too: a bind takes the preferred
trigger as it is and reports it as "Press <trigger>". Each call is appended
to the log file (first argument) as a JSON line, with the caller's
registered app id. The test presses the bound keys through the control
interface org.vantle.ShortcutsDesktop.Press(token) on the name
org.freedesktop.impl.portal.desktop.vantletest, as with the real frontend.

  newer_portal.py LOG [--refuse REASON] [--typing]

With --refuse every CreateSession is refused with that reason, as a desktop
that does not let the program have shortcuts at all. With --typing it also
serves RemoteDesktop as from version 2 on (1.16 serves version 1): a
keyboard session may persist, and Start then hands the program a restore
token, good for one use, that spares the user the question next time
(typing_consent.py). The test answers that question through
org.vantle.RemoteDesktopUser.Answer(allow) on the name
org.freedesktop.impl.portal.desktop.vantletyping, as with the backend of
the real frontend (remote_desktop_backend.py); keys are logged the same way.
"""
import json
import sys

from gi.repository import Gio, GLib

from typing_consent import KeyboardConsent

PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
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
TYPING_XML = """
<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.vantle.RemoteDesktopUser">
    <method name="Answer"><arg type="b" direction="in"/></method>
  </interface>
</node>
"""
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
KEYBOARD = 1
SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
refusal = sys.argv[sys.argv.index("--refuse") + 1] if "--refuse" in sys.argv else None
typing = "--typing" in sys.argv
consent = KeyboardConsent()
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
# Unique bus name -> the app id it registered.
app_ids = {}
# Session handle -> {"owner": unique name, "bound": {shortcut id: trigger description}}.
sessions = {}
session_objects = {}


def log(entry):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(entry) + "\n")


def request_path(sender, options):
    token = options.get("handle_token", "t")
    return f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"


def respond(sender, path, response, results):
    """The Response of a request object, once the caller has its handle."""
    def send():
        bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (response, results)))
        return False
    GLib.idle_add(send)


def shortcut_list(bound):
    return GLib.Variant("a(sa{sv})", [
        (shortcut_id, {"description": GLib.Variant("s", "bound by the test desktop"),
                       "trigger_description": GLib.Variant("s", trigger)})
        for shortcut_id, trigger in bound.items()])


def close_session(handle):
    sessions.pop(handle, None)
    registration = session_objects.pop(handle, None)
    if registration is not None:
        bus.unregister_object(registration)


def on_session_call(connection, sender, path, interface, method, parameters, invocation):
    log({"call": "Close" if "keyboard" in sessions.get(path, {}) else "Session.Close", "session": path})
    close_session(path)
    invocation.return_value(None)


def create_session(sender, options, invocation):
    if refusal is not None:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", refusal)
        return
    if sender not in app_ids:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                     "Portal operation not allowed: An app id is required")
        return
    path = request_path(sender, options)
    handle = new_session(sender, options, {"bound": {}})
    invocation.return_value(GLib.Variant("(o)", (path,)))
    respond(sender, path, 0, {"session_handle": GLib.Variant("s", handle)})


def bind_shortcuts(sender, handle, shortcuts, options, invocation):
    session = sessions.get(handle)
    if session is None or session["owner"] != sender:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Invalid session")
        return
    path = request_path(sender, options)
    session["bound"] = {shortcut_id: f"Press {properties.get('preferred_trigger', '')}"
                        for shortcut_id, properties in shortcuts}
    invocation.return_value(GLib.Variant("(o)", (path,)))
    respond(sender, path, 0, {"shortcuts": shortcut_list(session["bound"])})


def press(token, invocation):
    for handle, session in sessions.items():
        for shortcut_id in session.get("bound", {}):
            for signal in ("Activated", "Deactivated"):
                options = {"activation_token": GLib.Variant("s", token)} if signal == "Activated" else {}
                bus.emit_signal(session["owner"], PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                                GLib.Variant("(osta{sv})", (handle, shortcut_id, 0, options)))
    invocation.return_value(None)


def new_session(sender, options, state):
    handle = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options.get('session_handle_token', 's')}"
    sessions[handle] = dict(state, owner=sender)
    session_objects[handle] = bus.register_object(handle, Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0],
                                                  on_session_call, None, None)
    return handle


def remote_desktop_call(sender, method, args, invocation):
    """A keyboard session, answered as the desktop would (typing_consent.py)."""
    if method == "Answer":
        (consent.allow,) = args
        log({"call": "Answer", "allow": consent.allow})
        invocation.return_value(None)
        return
    program = app_ids.get(sender, "")
    if method == "CreateSession":
        handle = new_session(sender, args[0], {"keyboard": {"devices": 0, "persist": 0, "restored": False}})
        log({"call": "CreateSession", "session": handle, "app_id": program})
        path = request_path(sender, args[0])
        invocation.return_value(GLib.Variant("(o)", (path,)))
        respond(sender, path, 0, {"session_handle": GLib.Variant("s", handle)})
        return
    session = sessions.get(args[0])
    if session is None or session["owner"] != sender or "keyboard" not in session:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Invalid session")
        return
    keyboard = session["keyboard"]
    if method == "NotifyKeyboardKeysym":
        if not keyboard.get("started"):
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Session is not started")
            return
        log({"call": "Keysym", "session": args[0], "keysym": args[2], "state": args[3]})
        invocation.return_value(None)
        return
    options = args[-1]
    path = request_path(sender, options)
    invocation.return_value(GLib.Variant("(o)", (path,)))
    if method == "SelectDevices":
        keyboard["devices"] = options.get("types", 0)
        keyboard["persist"] = options.get("persist_mode", 0)
        keyboard["restored"] = consent.select(program, options.get("restore_token"))
        log({"call": "SelectDevices", "session": args[0], "types": keyboard["devices"],
             "persist_mode": keyboard["persist"], "restore_token": "restore_token" in options,
             "restored": keyboard["restored"]})
        respond(sender, path, 0, {})
    elif method == "Start":
        allowed, asked, token = consent.start(program, keyboard["restored"], keyboard["persist"])
        log({"call": "Start", "session": args[0], "asked": asked, "allowed": allowed})
        if not allowed:
            respond(sender, path, 1, {})
            return
        keyboard["started"] = True
        results = {"devices": GLib.Variant("u", keyboard["devices"] & KEYBOARD)}
        if token is not None:
            results["persist_mode"] = GLib.Variant("u", keyboard["persist"])
            results["restore_token"] = GLib.Variant("s", token)
        respond(sender, path, 0, results)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    if interface in (REMOTE_DESKTOP, "org.vantle.RemoteDesktopUser"):
        remote_desktop_call(sender, method, args, invocation)
        return
    entry = {"call": method, "sender": sender, "app_id": app_ids.get(sender)}
    if method == "Register":
        entry["registered"] = args[0]
        log(entry)
        if sender in app_ids:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                         "Connection already associated with an application ID")
            return
        app_ids[sender] = args[0]
        invocation.return_value(None)
    elif method == "CreateSession":
        log(entry)
        create_session(sender, args[0], invocation)
    elif method == "BindShortcuts":
        entry["shortcuts"] = args[1]
        log(entry)
        bind_shortcuts(sender, args[0], args[1], args[3], invocation)
    elif method == "ListShortcuts":
        log(entry)
        session = sessions.get(args[0], {})
        path = request_path(sender, args[1])
        invocation.return_value(GLib.Variant("(o)", (path,)))
        respond(sender, path, 0, {"shortcuts": shortcut_list(session.get("bound", {}))})
    elif method == "Press":
        press(args[0], invocation)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_property(connection, sender, path, interface, name):
    if interface == REMOTE_DESKTOP:
        return GLib.Variant("u", KEYBOARD if name == "AvailableDeviceTypes" else 2)
    return GLib.Variant("u", 1)


def on_name_gone(connection, sender_name, path, interface, signal, parameters):
    name, _old, new = parameters.unpack()
    if new == "" and name.startswith(":"):
        app_ids.pop(name, None)
        for handle in [h for h, s in sessions.items() if s["owner"] == name]:
            close_session(handle)


interfaces = Gio.DBusNodeInfo.new_for_xml(XML).interfaces
if typing:
    interfaces += Gio.DBusNodeInfo.new_for_xml(TYPING_XML).interfaces
for interface in interfaces:
    bus.register_object(PATH, interface, on_call, on_property, None)
bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                     None, Gio.DBusSignalFlags.NONE, on_name_gone)

owned = []


def on_acquired(connection, name):
    owned.append(name)
    if len(owned) == len(names):
        open(log_path + ".ready", "w").close()


def on_lost(connection, name):
    sys.exit(f"newer_portal.py: cannot own {name}")


names = ["org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.vantletest"]
if typing:
    names.append("org.freedesktop.impl.portal.desktop.vantletyping")
for name in names:
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
GLib.MainLoop().run()
