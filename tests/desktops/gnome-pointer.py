#!/usr/bin/python3
# A pointer and keyboard for the headless GNOME Shell, as a remote-desktop
# client drives them: through mutter's own RemoteDesktop and ScreenCast
# interfaces, whose sessions live as long as this connection. Reads commands,
# one a line, and answers "ok" once mutter has taken each:
#   move X Y      (logical coordinates of the layout)
#   down | up     (the left button)
#   key KEYSYM    (a press and release, e.g. 65307 for Escape)
# The first line it writes is "ready", or what went wrong.
import sys
from gi.repository import Gio, GLib

MONITORS = [m.split(":") for m in sys.argv[1:]]  # CONNECTOR:X:Y:W:H
BTN_LEFT = 0x110

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, iface, method, args=None, reply=None):
    return bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 30000, None)


try:
    rd_path = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                   "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)").unpack()[0]
    session_id = call("org.gnome.Mutter.RemoteDesktop", rd_path, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", ("org.gnome.Mutter.RemoteDesktop.Session", "SessionId")),
                      "(v)").unpack()[0]
    sc_path = call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                   "CreateSession",
                   GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                   "(o)").unpack()[0]
    streams = []
    for connector, x, y, w, h in MONITORS:
        stream = call("org.gnome.Mutter.ScreenCast", sc_path, "org.gnome.Mutter.ScreenCast.Session",
                      "RecordMonitor", GLib.Variant("(sa{sv})", (connector, {})), "(o)").unpack()[0]
        streams.append((stream, int(x), int(y), int(w), int(h)))
    call("org.gnome.Mutter.RemoteDesktop", rd_path, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
except GLib.Error as e:
    print(e.message, flush=True)
    sys.exit(1)
print("ready", flush=True)


def session(method, args):
    call("org.gnome.Mutter.RemoteDesktop", rd_path, "org.gnome.Mutter.RemoteDesktop.Session", method, args)


for line in sys.stdin:
    words = line.split()
    try:
        if words[0] == "move":
            x, y = float(words[1]), float(words[2])
            stream = next(s for s in streams if s[1] <= x < s[1] + s[3] and s[2] <= y < s[2] + s[4])
            session("NotifyPointerMotionAbsolute", GLib.Variant("(sdd)", (stream[0], x - stream[1], y - stream[2])))
        elif words[0] in ("down", "up"):
            session("NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, words[0] == "down")))
        elif words[0] == "key":
            for pressed in (True, False):
                session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (int(words[1]), pressed)))
        print("ok", flush=True)
    except (GLib.Error, StopIteration, IndexError, ValueError) as e:
        print("failed: %s" % e, flush=True)
