#!/usr/bin/env python3
"""Looks at or closes the program's top-level X11 window, as a window manager would.

  x11_window.py state PID TITLE  -> prints "visible", "hidden" or "none"
  x11_window.py close PID TITLE  -> sends WM_DELETE_WINDOW (the close button's request)
"""
import sys

from Xlib import X, display, protocol


def find(d, pid, title):
    root = d.screen().root
    pid_atom = d.intern_atom("_NET_WM_PID")
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = []
    for win in root.query_tree().children:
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


def main():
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
    return 2


sys.exit(main())
