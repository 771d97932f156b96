#!/usr/bin/env bash
# A second window of the development program beside the one scripts/run.sh started, so two
# local users can write and call each other: sign it in as "Jonas Berg", the counterpart of the
# sample conversation, who sees his side of it. Its own configuration, data, single-instance
# socket, D-Bus session and keyring (under ~/.local/state/tavelo-desktop-second, or
# TAVELO_SECOND_WINDOW_HOME) keep its session apart from the first window's. Tests name their
# build's program in TAVELO_LOCAL_PROGRAM and may give the bus a configuration of their own in
# TAVELO_SECOND_WINDOW_BUS_CONFIG.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TAVELO_LOCAL_PROGRAM:-build/shell/tavelo-desktop-local}
[ -x "$program" ] || { echo "missing $program: start scripts/run.sh first, which builds it" >&2; exit 1; }
port=$(node -p 'require("./tests/local-service/profile.json").port')
curl -fsS --cacert tests/local-service/tls/ca.pem "https://localhost:$port/__local/health" >/dev/null 2>&1 ||
  { echo "the local service does not answer: start scripts/run.sh first" >&2; exit 1; }

home=${TAVELO_SECOND_WINDOW_HOME:-${XDG_STATE_HOME:-$HOME/.local/state}/tavelo-desktop-second}
mkdir -p "$home"/config "$home"/data "$home"/cache "$home"/run
chmod 700 "$home" "$home"/run
# The runtime directory holds the single-instance socket; the display, sound and the like of
# the user's own runtime directory are linked in.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
  for entry in "$XDG_RUNTIME_DIR"/* "$XDG_RUNTIME_DIR"/.[!.]*; do
    [ -e "$entry" ] || continue
    case $(basename "$entry") in tavelo-desktop-*|keyring|bus|dbus-1) continue ;; esac
    ln -sfn "$entry" "$home/run/"
  done
fi
# The keyring's password lives beside it: it guards nothing but this development session.
[ -s "$home/keyring-password" ] || (umask 077 && head -c 24 /dev/urandom | base64 >"$home/keyring-password")

if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--allow-loopback-in-peer-connection"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
echo "In the browser's sign-in page choose \"Jonas Berg\"; his conversation with Mara Lindqvist then"
echo "writes and calls the first window, and a call from the first window rings in this one."
bus=()
[ -z "${TAVELO_SECOND_WINDOW_BUS_CONFIG:-}" ] || bus=(--config-file="$TAVELO_SECOND_WINDOW_BUS_CONFIG")
exec dbus-run-session "${bus[@]}" -- sh -c 'gnome-keyring-daemon --unlock --components=secrets <"$1" >/dev/null && shift && exec "$@"' \
  sh "$home/keyring-password" "$program" "$@"
