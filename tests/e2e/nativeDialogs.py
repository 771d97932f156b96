#!/usr/bin/python3
"""Prints, as JSON, the program's open dialogs as the desktop sees them: each top-level window
of PID that is transient for another, with its X11 id and title, and the push buttons and
labels the program's accessibility tree names inside a dialog of that title.

  nativeDialogs.py PID
"""
import json
import sys

from gi.repository import Gio, GLib
from Xlib import X, display


def x11_dialogs(pid):
    d = display.Display()
    pid_atom = d.intern_atom("_NET_WM_PID")
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = []
    for win in d.screen().root.query_tree().children:
        try:
            prop = win.get_full_property(pid_atom, X.AnyPropertyType)
            if not prop or prop.value[0] != pid or win.get_attributes().map_state != X.IsViewable:
                continue
            if not win.get_wm_transient_for():
                continue
            name = win.get_full_property(name_atom, utf8)
            title = name.value.decode() if name else (win.get_wm_name() or "")
            found.append({"id": win.id, "title": title})
        except Exception:
            continue
    return found


def a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType("(s)"), 0, 5000)
    return Gio.DBusConnection.new_for_address_sync(
        reply.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)


def accessible(bus, name, path):
    def prop(key):
        return bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", key)),
                             None, 0, 5000).unpack()[0]

    role = bus.call_sync(name, path, "org.a11y.atspi.Accessible", "GetRoleName", None,
                         None, 0, 5000).unpack()[0]
    children = bus.call_sync(name, path, "org.a11y.atspi.Accessible", "GetChildren", None,
                             None, 0, 5000).unpack()[0]
    return prop("Name"), role, children


def controls_by_title(pid):
    """Title of each dialog or message box in the program's tree -> the names of its push
    buttons and of its labels."""
    bus = a11y_bus()
    result = {}
    _, _, apps = accessible(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for app_name, app_path in apps:
        try:
            app_pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                    GLib.Variant("(s)", (app_name,)), None, 0, 5000).unpack()[0]
        except GLib.Error:
            continue
        if app_pid != pid:
            continue
        _, _, windows = accessible(bus, app_name, app_path)
        for win_name, win_path in windows:
            title, role, _ = accessible(bus, win_name, win_path)
            if role not in ("dialog", "alert", "alert message"):
                continue
            names = {"push button": [], "label": []}
            stack = [(win_name, win_path)]
            while stack:
                name, path = stack.pop()
                label, kind, children = accessible(bus, name, path)
                if kind == "push button" or (kind == "label" and label):
                    names[kind].append(label)
                stack.extend(children)
            result[title] = {"buttons": sorted(names["push button"]),
                             "labels": sorted(names["label"])}
    return result


def main():
    pid = int(sys.argv[1])
    dialogs = x11_dialogs(pid)
    try:
        controls = controls_by_title(pid) if dialogs else {}
    except GLib.Error as error:
        controls = {}
        print(error, file=sys.stderr)
    for dialog in dialogs:
        found = controls.get(dialog["title"], {})
        dialog["buttons"] = found.get("buttons", [])
        dialog["labels"] = found.get("labels", [])
    print(json.dumps(dialogs))


if __name__ == "__main__":
    sys.exit(main())
