#!/usr/bin/env python3
"""Looks at or closes the program's top-level X11 window, as a window manager would.

  x11_window.py state PID TITLE  -> prints "visible", "hidden" or "none"
  x11_window.py close PID TITLE  -> sends WM_DELETE_WINDOW (the close button's request)
  x11_window.py geometry PID TITLE -> prints the mapped window's area on the screen as JSON
                                      {"x", "y", "width", "height"}, or "none"
  x11_window.py focus PID TITLE  -> prints "focused" when the X input focus is in the window
  x11_window.py class PID TITLE  -> prints the window's WM_CLASS (instance and class) as JSON,
                                    or "none"
  x11_window.py workarea X Y W H -> announces the work area on the root window, as a window
                                    manager with a panel does, prints "set" and keeps it (and
                                    the display) until its input ends
"""
import json
import sys

from Xlib import X, Xatom, display, protocol


def find(d, pid, title):
    root = d.screen().root
    pid_atom = d.intern_atom("_NET_WM_PID")
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = []
    # Under a window manager the root's children are frames holding the clients.
    candidates = []
    for top in root.query_tree().children:
        candidates.append(top)
        try:
            candidates.extend(top.query_tree().children)
        except Exception:
            continue
    for win in candidates:
        try:
            prop = win.get_full_property(pid_atom, X.AnyPropertyType)
            if not prop or prop.value[0] != pid:
                continue
            name = win.get_full_property(name_atom, utf8)
            text = name.value.decode() if name else (win.get_wm_name() or "")
            if isinstance(text, bytes):
                text = text.decode()
            if text == title:
                found.append(win)
        except Exception:
            continue
    return found


def hold_work_area(values):
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom("_NET_WORKAREA")
    root.change_property(atom, Xatom.CARDINAL, 32, [int(v) for v in values])
    d.sync()
    print("set", flush=True)
    sys.stdin.read()
    root.delete_property(atom)
    d.sync()
    return 0


def main():
    if sys.argv[1] == "workarea":
        return hold_work_area(sys.argv[2:6])
    command, pid, title = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    d = display.Display()
    windows = find(d, pid, title)
    if command == "state":
        if not windows:
            print("none")
        elif any(w.get_attributes().map_state == X.IsViewable for w in windows):
            print("visible")
        else:
            print("hidden")
        return 0
    if command == "close":
        if not windows:
            print("none")
            return 1
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        for win in windows:
            event = protocol.event.ClientMessage(
                window=win, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            win.send_event(event, event_mask=X.NoEventMask)
        d.flush()
        d.sync()
        print("sent")
        return 0
    if command == "geometry":
        mapped = [w for w in windows if w.get_attributes().map_state == X.IsViewable]
        if not mapped:
            print("none")
            return 0
        win = mapped[0]
        size = win.get_geometry()
        at = win.translate_coords(d.screen().root, 0, 0)
        print(json.dumps({"x": -at.x, "y": -at.y, "width": size.width, "height": size.height}))
        return 0
    if command == "class":
        print(json.dumps(list(windows[0].get_wm_class() or [])) if windows else "none")
        return 0
    if command == "focus":
        focus = d.get_input_focus().focus
        ids = {w.id for w in windows}
        # Qt may focus a child of its top-level window.
        while focus and not isinstance(focus, int) and focus.id not in ids:
            parent = focus.query_tree().parent
            focus = parent if parent and parent.id != d.screen().root.id else None
        print("focused" if focus and not isinstance(focus, int) else "elsewhere")
        return 0
    return 2


sys.exit(main())
