#!/usr/bin/env python3
"""Clicks an item of a tray item's exported menu (com.canonical.dbusmenu at /MenuBar).

  tray_menu.py BUS_NAME LABEL  -> sends the "clicked" event to the item with that label
"""
import sys

from gi.repository import Gio, GLib


def find(layout, label):
    item_id, props, children = layout
    if props.get("label") == label:
        return item_id
    for child in children:
        found = find(child, label)
        if found is not None:
            return found
    return None


def main():
    name, label = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, ["label"])), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    _, layout = reply.unpack()
    item = find(layout, label)
    if item is None:
        print("no item " + label)
        return 1
    bus.call_sync(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (item, "clicked", GLib.Variant("i", 0), 0)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    print("clicked %d" % item)
    return 0


sys.exit(main())
