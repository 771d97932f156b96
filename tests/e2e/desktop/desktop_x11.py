#!/usr/bin/python3
"""Prints, as JSON, what the window manager and the panel show of a program.

  desktop_x11.py window PID TITLE  -> the top-level client window of PID with that title:
      {"id", "state": "none" | "withdrawn" | "minimised" | "visible", "frame": [x, y, w, h],
       "active", "onTop", "demandsAttention", "desktop", "currentDesktop", "workArea": [x, y, w, h]}
  desktop_x11.py tray PID          -> the windows of PID that another program holds:
      [{"id", "viewable", "geometry": [x, y, w, h], "inTray"}]
  desktop_x11.py menus PID         -> the open popups (menus) of PID: [{"id", "geometry"}]
  desktop_x11.py session           -> {"wm", "trayOwner", "workArea", "activeTitle"}
  desktop_x11.py panel HEIGHT      -> a panel with no tray: a dock window across the top of the
      screen that keeps HEIGHT pixels to itself; prints "up" and stays until its input ends
"""
import json
import sys

from Xlib import X, Xatom, display

URGENCY_HINT = 256  # the urgency flag of WM_HINTS

d = display.Display()
root = d.screen().root
atom = d.intern_atom


def prop(win, name, kind=X.AnyPropertyType):
    try:
        value = win.get_full_property(atom(name), kind)
    except Exception:
        return None
    return value.value if value else None


def first(value, default=None):
    return value[0] if value is not None and len(value) else default


def every_window(win):
    try:
        children = win.query_tree().children
    except Exception:
        return
    for child in children:
        yield child
        yield from every_window(child)


def holder_pid(win):
    """The process of the nearest window that holds `win` (a panel holds its tray icons);
    None for a top-level window, whose frame belongs to the window manager."""
    while True:
        win = win.query_tree().parent
        if win.id == root.id:
            return None
        pid = first(prop(win, "_NET_WM_PID", Xatom.CARDINAL))
        if pid is not None:
            return pid


def of_pid(pid):
    for win in every_window(root):
        value = prop(win, "_NET_WM_PID", Xatom.CARDINAL)
        if value is not None and len(value) and value[0] == pid:
            yield win


def title(win):
    name = prop(win, "_NET_WM_NAME", atom("UTF8_STRING"))
    if name is not None:
        return name.decode() if isinstance(name, bytes) else name
    text = win.get_wm_name() or ""
    return text.decode() if isinstance(text, bytes) else text


def work_area():
    area = prop(root, "_NET_WORKAREA", Xatom.CARDINAL)
    return list(area[:4]) if area is not None else None


def is_dock(window_id):
    types = prop(d.create_resource_object("window", window_id), "_NET_WM_WINDOW_TYPE", Xatom.ATOM)
    return types is not None and atom("_NET_WM_WINDOW_TYPE_DOCK") in types


def window_report(pid, wanted):
    clients = [w for w in of_pid(pid) if title(w) == wanted and holder_pid(w) is None]
    report = {"id": None, "state": "none", "workArea": work_area(),
              "currentDesktop": first(prop(root, "_NET_CURRENT_DESKTOP", Xatom.CARDINAL))}
    if not clients:
        return report
    win = clients[0]
    wm_state = first(prop(win, "WM_STATE"))  # 0 withdrawn, 1 normal, 3 iconic
    net_state = prop(win, "_NET_WM_STATE", Xatom.ATOM)
    hidden = net_state is not None and atom("_NET_WM_STATE_HIDDEN") in net_state
    viewable = win.get_attributes().map_state == X.IsViewable
    if wm_state == 3 or hidden:
        state = "minimised"
    elif viewable and wm_state == 1:
        state = "visible"
    else:
        state = "withdrawn"
    geometry = win.get_geometry()
    origin = win.translate_coords(root, 0, 0)
    x, y = -origin.x, -origin.y
    left, right, top, bottom = list(prop(win, "_NET_FRAME_EXTENTS", Xatom.CARDINAL) or [0, 0, 0, 0])
    report.update({
        "id": win.id,
        "state": state,
        "frame": [x - left, y - top, geometry.width + left + right, geometry.height + top + bottom],
        "active": first(prop(root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)) == win.id,
        # Above every other application window, as the window manager stacks them (panels
        # keep a layer of their own).
        "onTop": ([w for w in prop(root, "_NET_CLIENT_LIST_STACKING", Xatom.WINDOW) or []
                   if not is_dock(w)] or [None])[-1] == win.id,
        # Asking for the user's attention, as either hint says it.
        "demandsAttention": (net_state is not None and atom("_NET_WM_STATE_DEMANDS_ATTENTION") in net_state)
        or bool(first(prop(win, "WM_HINTS", atom("WM_HINTS")), 0) & URGENCY_HINT),
        "desktop": first(prop(win, "_NET_WM_DESKTOP", Xatom.CARDINAL)),
    })
    return report


def tray_pid():
    """The process of the tray manager, the owner of the screen's tray selection."""
    owner = d.get_selection_owner(atom("_NET_SYSTEM_TRAY_S0"))
    if not owner or owner.id == X.NONE:
        return None
    return first(prop(owner, "_NET_WM_PID", Xatom.CARDINAL))


def tray_report(pid):
    tray = tray_pid()
    icons = []
    for win in of_pid(pid):
        holder = holder_pid(win)
        if holder is None:
            continue
        geometry = win.get_geometry()
        origin = win.translate_coords(root, 0, 0)
        icons.append({
            "id": win.id,
            "viewable": win.get_attributes().map_state == X.IsViewable,
            "geometry": [-origin.x, -origin.y, geometry.width, geometry.height],
            "inTray": tray is not None and holder == tray,
        })
    return icons


def menus_report(pid):
    menus = []
    for win in of_pid(pid):
        attributes = win.get_attributes()
        # A popup is a top-level window that the window manager leaves alone.
        if not attributes.override_redirect or attributes.map_state != X.IsViewable:
            continue
        if holder_pid(win) is not None:
            continue
        geometry = win.get_geometry()
        origin = win.translate_coords(root, 0, 0)
        menus.append({"id": win.id, "geometry": [-origin.x, -origin.y, geometry.width, geometry.height]})
    return menus


def session_report():
    check = first(prop(root, "_NET_SUPPORTING_WM_CHECK", Xatom.WINDOW))
    wm = title(d.create_resource_object("window", check)) if check else None
    active = first(prop(root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW))
    active_title = title(d.create_resource_object("window", active)) if active else None
    return {"wm": wm, "trayOwner": tray_pid() is not None, "workArea": work_area(),
            "activeTitle": active_title}


def panel(height):
    screen = d.screen()
    win = root.create_window(0, 0, screen.width_in_pixels, height, 0, screen.root_depth,
                             X.InputOutput, X.CopyFromParent, background_pixel=screen.black_pixel)
    win.change_property(atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [atom("_NET_WM_WINDOW_TYPE_DOCK")])
    # left, right, top, bottom, then the start and end of each edge's strut
    win.change_property(atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                        [0, 0, height, 0, 0, 0, 0, 0, 0, screen.width_in_pixels - 1, 0, 0])
    win.map()
    d.sync()
    print("up", flush=True)
    sys.stdin.read()
    return 0


def main():
    command = sys.argv[1]
    if command == "panel":
        return panel(int(sys.argv[2]))
    if command == "window":
        result = window_report(int(sys.argv[2]), sys.argv[3])
    elif command == "tray":
        result = tray_report(int(sys.argv[2]))
    elif command == "menus":
        result = menus_report(int(sys.argv[2]))
    elif command == "session":
        result = session_report()
    else:
        return 2
    print(json.dumps(result))
    return 0


sys.exit(main())
