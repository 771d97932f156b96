# A stand-in for logind on a private system bus: owns org.freedesktop.login1 and sends
# PrepareForSleep(true) for each line "sleep" and PrepareForSleep(false) for each line "wake"
# on its standard input. Prints "ready" once it owns the name.
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
              GLib.Variant('(su)', ('org.freedesktop.login1', 0)), None, Gio.DBusCallFlags.NONE, -1, None)
print('ready', flush=True)
for line in sys.stdin:
    bus.emit_signal(None, '/org/freedesktop/login1', 'org.freedesktop.login1.Manager', 'PrepareForSleep',
                    GLib.Variant('(b)', (line.strip() == 'sleep',)))
    bus.flush_sync(None)
