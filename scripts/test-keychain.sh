#!/usr/bin/env bash
# Runs the keychain tests against a real gnome-keyring in a private D-Bus session, and once
# in a session without any Secret Service; then the real program with a full keyring disk.
# Usage: scripts/test-keychain.sh <build dir>
set -euo pipefail
binary="${1:-build}/tests/os/secret_service_keychain_tests"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A throw-away home, so the user's own keyrings are never touched.
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
  dbus-run-session -- bash -c '
    echo -n "tavelo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$0" --gtest_brief=1 --gtest_filter=-SecretServiceUnavailable.*' "$binary"

# A session bus that can start no services at all: no Secret Service answers there.
cat >"$home/bare-session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
  dbus-run-session --config-file="$home/bare-session.conf" -- \
  "$binary" --gtest_brief=1 --gtest_filter=SecretServiceUnavailable.*

# The real program with its keyring's disk full. The test mounts a small tmpfs for the keyring's
# files and fills it, in a mount namespace of its own, which it checks against this one first.
# Its bus starts nothing: the test starts the keyring itself, and no notification daemon runs.
root=$(cd "$(dirname "$0")/.." && pwd)
TAVELO_HOST_MOUNT_NS=$(readlink /proc/self/ns/mnt) \
  TAVELO_E2E_BUS_CONFIG="$root/tests/support/session-bus-without-services.conf" \
  unshare -m --propagation private "$root/scripts/test-e2e.sh" "${1:-build}" \
  tests/e2e/keychain/fullKeyring.test.mjs
