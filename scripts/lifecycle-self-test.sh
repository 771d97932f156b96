#!/usr/bin/env bash
# The window lifecycle across a real restart: runs the built program in self-test mode under
# Xvfb inside a D-Bus session and plays the harness's part of the handshake through the
# marker files of the test directory.
# Usage: scripts/lifecycle-self-test.sh [build-dir]   (default: build; tavelo-desktop built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$(pwd)/$build/shell/tavelo-desktop"
[ -x "$program" ] || { echo "missing $program: build the target tavelo-desktop first" >&2; exit 1; }
program=$(realpath "$program")

if [ -z "${TAVELO_LIFECYCLE_INNER:-}" ]; then
  export TAVELO_LIFECYCLE_INNER=1
  exec scripts/private-session.sh -- xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi

temp=$(realpath "${TMPDIR:-/tmp}")
dir=$(mktemp -d "$temp/TaveloDesktopNativeLifecycle-XXXXXXXX")
first_pid=""
second_pid=""
cleanup() {
  for pid in $first_pid $second_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "lifecycle self-test failed: $*" >&2
  ls -l "$dir" >&2 || true
  exit 1
}

# Waits up to $2 seconds for the file $1 to exist.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ ! -e "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $(basename "$1") after $2 s"
    sleep 0.1
  done
}

# The relaunched program is not our child: find it by the test directory in its environment.
find_relaunched() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$first_pid" ] || continue
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null |
      grep -qxF "TAVELO_DESKTOP_NATIVE_LIFECYCLE_DIRECTORY=$dir"; then
      [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] && { echo "$pid"; return; }
    fi
  done
}

export TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST=1
export TAVELO_DESKTOP_NATIVE_LIFECYCLE_DIRECTORY="$dir"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# --background is ignored in self-test mode; the relaunch inherits it as well.
"$program" --background &
first_pid=$!

wait_for "$dir/webview-ready" 60
[ "$(cat "$dir/webview-ready")" = "ready" ] || fail "webview-ready content"
[ ! -e "$dir/restart-requested" ] || fail "restart requested before authorization"

touch "$dir/relaunch-authorized"
wait_for "$dir/restart-requested" 10
[ "$(cat "$dir/restart-requested")" = "restart" ] || fail "restart-requested content"

# The first process exits as on quit.
wait "$first_pid" || fail "first process ended with status $?"
first=$first_pid
first_pid=""

wait_for "$dir/relaunch-webview-ready" 60
second_pid=$(find_relaunched)
[ -n "$second_pid" ] || fail "no relaunched process"
[ "$second_pid" != "$first" ] || fail "the relaunch kept the process id"

# The relaunched front end restores the visible restart: window shown, intent consumed.
wait_for "$dir/visible-restart-consumed" 60
[ "$(cat "$dir/visible-restart-consumed")" = "visible" ] || fail "visible-restart-consumed content"
deadline=$((SECONDS + 10))
while [ -e "$dir/visible-restart-v2" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "restart intent not consumed"
  sleep 0.1
done
kill -0 "$second_pid" 2>/dev/null || fail "relaunched process ended"
echo "lifecycle self-test passed: $first restarted as $second_pid"
