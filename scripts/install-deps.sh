#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates clang-format \
  libboost1.81-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev \
  libsecret-1-dev libglib2.0-dev libsodium-dev libhowardhinnant-date-dev libbrotli-dev brotli \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev qt6-webchannel-dev libqt6dbus6 libgl-dev \
  libwayland-dev wayland-protocols \
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools python3 python3-gi gir1.2-glib-2.0 python3-xlib x11-utils xdotool \
  openbox trayer dunst wmctrl sway weston qt6-wayland \
  openssl curl procps psmisc iproute2 janus chromium \
  prosody lua5.4 fonts-noto-color-emoji \
  clang libclang-rt-14-dev minisign
# Qt's own texts in the interface's languages, and the desktop's openers and checkers that the
# desktop entries are tested against.
$SUDO apt-get install -y -qq --no-install-recommends \
  qt6-translations-l10n xdg-utils libglib2.0-bin desktop-file-utils
# The system's proxy settings (the desktop's and the environment's) through libproxy; a real
# HTTP proxy and a real SOCKS 5 proxy, GNOME's settings in dconf and connections cut silently
# for the tests.
$SUDO apt-get install -y -qq --no-install-recommends \
  libproxy-dev libproxy1-plugin-gsettings gsettings-desktop-schemas dconf-gsettings-backend \
  dconf-service tinyproxy microsocks nftables
# The accessibility bus and the reader the screen-reader tests read the window with.
$SUDO apt-get install -y -qq --no-install-recommends at-spi2-core python3-pyatspi gir1.2-atspi-2.0
# GNOME Shell 43 as a headless compositor for the desktop-session tests, with its tray extension
# and its notification service (which runs on gjs); weston's demo clients give it another window.
$SUDO apt-get install -y -qq --no-install-recommends gnome-shell gnome-shell-extension-appindicator gjs
# The stacks of a program that crashes in a test, read from its core file.
$SUDO apt-get install -y -qq --no-install-recommends gdb
# The front end builds with Node and npm; Debian's packages serve when no newer Node is present.
command -v npm >/dev/null 2>&1 || $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
