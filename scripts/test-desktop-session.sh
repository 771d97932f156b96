#!/usr/bin/env bash
# The real-window tests on a Linux desktop as a user runs it: tavelo-desktop-local under the
# openbox window manager, beside a panel with an XEmbed tray (trayer) and the dunst
# notification daemon, on a 1440x900 screen, with Debian's own xdg-open; on a 1024x600 screen
# of its own beside a panel with no tray; and as a native Wayland client of headless sway,
# Weston and GNOME Shell (at 200 %, with its tray extension and notification service). The
# tests start and stop those on their own display and on a session bus that activates nothing.
# Usage: scripts/test-desktop-session.sh [build-dir]   (default: build, as for scripts/test-e2e.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in openbox trayer dunst dunstctl wmctrl xdotool xdg-open Xvfb sway swaymsg weston \
  weston-flower gnome-shell gjs gdbus unshare; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
TAVELO_E2E_SCREEN=1440x900x24 TAVELO_E2E_BUS_CONFIG="$(pwd)/tests/e2e/desktop/session-bus.conf" \
  exec scripts/test-e2e.sh "${1:-build}" tests/e2e/desktop/desktopSession.test.mjs \
  tests/e2e/desktop/noTray.test.mjs tests/e2e/desktop/wayland.test.mjs tests/e2e/desktop/gnome.test.mjs
