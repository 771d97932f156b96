#!/usr/bin/python3
"""Gets an xdg-activation token from the compositor, as a launcher does, and prints it.

  wayland_token.py  -> the token, from the compositor at $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY

A few Wayland wire messages by hand: Debian 12 has no Python binding of the client library.
"""
import os
import socket
import struct
import sys

DISPLAY, REGISTRY, SYNC, ACTIVATION, TOKEN = 1, 2, 3, 4, 5


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def send(sock, obj, opcode, payload=b""):
    sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)


def events(sock):
    buffer = b""
    while True:
        while len(buffer) >= 8:
            obj, word = struct.unpack_from("<II", buffer)
            size, opcode = word >> 16, word & 0xFFFF
            if len(buffer) < size:
                break
            yield obj, opcode, buffer[8:size]
            buffer = buffer[size:]
        chunk = sock.recv(4096)
        if not chunk:
            raise SystemExit("the compositor closed the connection")
        buffer += chunk


def read_string(payload, offset=0):
    (length,) = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def main():
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(path)
    send(sock, DISPLAY, 1, struct.pack("<I", REGISTRY))  # wl_display.get_registry
    send(sock, DISPLAY, 0, struct.pack("<I", SYNC))  # wl_display.sync
    activation = None
    for obj, opcode, payload in events(sock):
        if obj == DISPLAY and opcode == 0:
            raise SystemExit("protocol error: %r" % payload)
        if obj == REGISTRY and opcode == 0:  # wl_registry.global
            (name,) = struct.unpack_from("<I", payload)
            interface, _ = read_string(payload, 4)
            if interface == "xdg_activation_v1":
                activation = name
        elif obj == SYNC and opcode == 0:  # wl_callback.done: every global has been announced
            if activation is None:
                raise SystemExit("the compositor offers no xdg_activation_v1")
            send(sock, REGISTRY, 0, struct.pack("<I", activation) + string("xdg_activation_v1")
                 + struct.pack("<II", 1, ACTIVATION))  # wl_registry.bind
            send(sock, ACTIVATION, 1, struct.pack("<I", TOKEN))  # get_activation_token
            send(sock, TOKEN, 3)  # xdg_activation_token_v1.commit
        elif obj == TOKEN and opcode == 0:  # xdg_activation_token_v1.done
            token, _ = read_string(payload)
            print(token)
            return 0
    return 1


sys.exit(main())
