#!/usr/bin/python3
"""Clicks a tray menu entry over com.canonical.dbusmenu.

Usage: sni_click.py ITEM LABEL, where ITEM is "<bus name></object/path>" as
the watcher stub recorded it. Reads the item's Menu property, finds the
entry whose label is LABEL, sends AboutToShow and the "clicked" event, and
prints the labels it saw.
"""
import sys
import time

from gi.repository import Gio, GLib

item, wanted = sys.argv[1], sys.argv[2]
slash = item.index("/")
name, path = item[:slash], item[slash:]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(object_path, interface, method, args, reply_type):
    return bus.call_sync(name, object_path, interface, method, args, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


(menu,) = call(path, "org.freedesktop.DBus.Properties", "Get",
               GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
_revision, layout = call(menu, "com.canonical.dbusmenu", "GetLayout",
                         GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
labels = {}
for child in layout[2]:
    entry_id, properties, _children = child
    labels[properties.get("label", "")] = entry_id
print(" ".join(sorted(labels)))
if wanted not in labels:
    sys.exit(f"no entry labelled {wanted}")
call(menu, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
call(menu, "com.canonical.dbusmenu", "Event",
     GLib.Variant("(isvu)", (labels[wanted], "clicked", GLib.Variant("i", 0), int(time.time()))), "()")
