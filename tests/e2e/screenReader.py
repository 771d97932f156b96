#!/usr/bin/python3
"""Reads the program's window the way a screen reader does, over AT-SPI (pyatspi).

  screenReader.py switch on|off   on sets the desktop's ScreenReaderEnabled, as a desktop does
                                  when the user turns the screen reader on (the bus launcher
                                  then sets IsEnabled too); off clears both
  screenReader.py tree PID        prints, as JSON, the page's document in PID's tree: its
                                  children, its nodes and its editable text fields
  screenReader.py listen PID      prints "ready", then one JSON line per focus or showing
                                  event of PID's objects (the events Orca speaks from), until
                                  it is ended
"""
import json
import signal
import sys

import pyatspi
from gi.repository import Gio, GLib

NODE_LIMIT = 5000


def switch(on):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    for name in ("ScreenReaderEnabled",) if on else ("ScreenReaderEnabled", "IsEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", name, GLib.Variant("b", on))),
                      None, 0, 5000)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def walk(root):
    """Every node under root, breadth first, at most NODE_LIMIT."""
    queue, seen = [root], []
    while queue and len(seen) < NODE_LIMIT:
        node = queue.pop(0)
        seen.append(node)
        try:
            queue.extend(child for child in node if child is not None)
        except GLib.Error:
            continue
    return seen


def tree(pid):
    app = application(pid)
    if app is None:
        return {"application": False}
    documents = [node for node in walk(app) if node.getRole() == pyatspi.ROLE_DOCUMENT_WEB]
    if not documents:
        return {"application": True, "document": False}
    nodes = walk(documents[0])
    fields = []
    for node in nodes:
        states = node.getState()
        if node.getRole() == pyatspi.ROLE_ENTRY or states.contains(pyatspi.STATE_EDITABLE):
            fields.append({"role": node.getRoleName(), "name": node.name,
                           "editable": states.contains(pyatspi.STATE_EDITABLE)})
    return {"application": True, "document": True, "children": documents[0].childCount,
            "nodes": len(nodes), "fields": fields}


def listen(pid):
    def heard(event):
        try:
            if event.host_application is None or event.host_application.get_process_id() != pid:
                return
            source = event.source
            print(json.dumps({"type": event.type, "detail": event.detail1,
                              "role": source.getRoleName(), "name": source.name}), flush=True)
        except GLib.Error:
            return

    # Focus last: once a focus event is heard, every kind before it reaches the program.
    for kind in ("object:state-changed:showing", "focus:", "object:state-changed:focused"):
        pyatspi.Registry.registerEventListener(heard, kind)
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


def main():
    command = sys.argv[1]
    if command == "switch":
        switch(sys.argv[2] == "on")
    elif command == "tree":
        print(json.dumps(tree(int(sys.argv[2]))))
    elif command == "listen":
        listen(int(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
