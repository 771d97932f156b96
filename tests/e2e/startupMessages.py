#!/usr/bin/python3
"""Prints the X11 startup notification messages sent to the root window, as a launcher hears
them (the freedesktop.org startup notification protocol: a text in 20-byte client messages,
_NET_STARTUP_INFO_BEGIN then _NET_STARTUP_INFO, up to its NUL byte).

  startupMessages.py  -> "ready", then one line per message (for example "remove: ID=..."),
                         until it is ended
"""
import sys

from Xlib import X, display

d = display.Display()
root = d.screen().root
begin = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
more = d.intern_atom("_NET_STARTUP_INFO")
root.change_attributes(event_mask=X.PropertyChangeMask)
d.sync()
print("ready", flush=True)
texts = {}
while True:
    event = d.next_event()
    if event.type != X.ClientMessage or event.client_type not in (begin, more):
        continue
    _, data = event.data
    if event.client_type == begin:
        texts[event.window.id] = b""
    text = texts.get(event.window.id, b"") + bytes(data)
    if b"\0" in text:
        print(text.split(b"\0")[0].decode("utf-8", "replace"), flush=True)
        texts.pop(event.window.id, None)
    else:
        texts[event.window.id] = text
