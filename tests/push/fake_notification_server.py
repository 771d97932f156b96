#!/usr/bin/env python3
"""A notification server for a private session bus.

Usage: fake_notification_server.py LOG [--delay-ms N] [--markup]
Every Notify call is appended to LOG as one JSON line, and every CloseNotification as
{"close": ID} (answered with NotificationClosed, reason 3, as servers do); LOG.ready appears once the name is
owned. Lines on stdin act as the user: "click ID", "tokenclick ID [TOKEN]" (a click of a
daemon on Wayland, its ActivationToken first: TOKEN with Python's escapes, else "token-ID"), "dismiss ID", "spoof ID" (a click
signal broadcast from another connection) and "unicast ID" (the same, addressed to the client
that last called Notify), which a client must not believe. Each handled line is appended to
LOG.sent.
"""
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"

log_path = sys.argv[1]
delay_ms = int(sys.argv[sys.argv.index("--delay-ms") + 1]) if "--delay-ms" in sys.argv else 0
markup = "--markup" in sys.argv
state = {"next": 1, "conn": None, "client": None}


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        state["client"] = sender
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = replaces if replaces else state["next"]
        if not replaces:
            state["next"] += 1
        with open(log_path, "a") as log:
            log.write(json.dumps({"id": nid, "replaces": replaces, "app": app, "icon": icon,
                                  "summary": summary, "body": body, "actions": actions,
                                  "hints": {k: str(v) for k, v in hints.items()}}) + "\n")
        reply = GLib.Variant("(u)", (nid,))
        if delay_ms:
            GLib.timeout_add(delay_ms, lambda: invocation.return_value(reply) or False)
        else:
            invocation.return_value(reply)
    elif method == "GetCapabilities":
        caps = ["actions", "body"] + (["body-markup"] if markup else [])
        invocation.return_value(GLib.Variant("(as)", (caps,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "tavelo", "1", "1.2")))
    elif method == "CloseNotification":
        (nid,) = params.unpack()
        with open(log_path, "a") as log:
            log.write(json.dumps({"close": nid}) + "\n")
        invocation.return_value(None)
        conn.emit_signal(None, PATH, IFACE, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
    else:
        invocation.return_value(None)


def on_stdin(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    verb, nid, *token = line.split()
    nid = int(nid)
    conn = state["conn"]
    if verb == "tokenclick":
        token = token[0].encode().decode("unicode_escape") if token else "token-%d" % nid
        conn.emit_signal(None, PATH, IFACE, "ActivationToken", GLib.Variant("(us)", (nid, token)))
    if verb in ("click", "tokenclick"):
        conn.emit_signal(None, PATH, IFACE, "ActionInvoked", GLib.Variant("(us)", (nid, "default")))
        conn.emit_signal(None, PATH, IFACE, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
    elif verb == "dismiss":
        conn.emit_signal(None, PATH, IFACE, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
    elif verb in ("spoof", "unicast"):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        other = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        destination = state["client"] if verb == "unicast" else None
        for name, args in (("ActionInvoked", GLib.Variant("(us)", (nid, "default"))),
                           ("NotificationClosed", GLib.Variant("(uu)", (nid, 2)))):
            other.emit_signal(destination, PATH, IFACE, name, args)
        other.flush_sync(None)
        # Then a real dismissal, so the test knows the spoofed signals have gone by.
        conn.emit_signal(None, PATH, IFACE, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
    conn.flush_sync(None)
    with open(log_path + ".sent", "a") as sent:
        sent.write(line)
    return True


def on_bus(conn, name):
    state["conn"] = conn
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    conn.register_object(PATH, info, on_call, None, None)


def on_name(conn, name):
    open(log_path + ".ready", "w").close()


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, IFACE, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *a: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
loop.run()
