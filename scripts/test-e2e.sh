#!/usr/bin/env bash
# End-to-end tests: tavelo-desktop-local against the local service, under Xvfb inside a D-Bus
# session. Usage: scripts/test-e2e.sh [build-dir [test-file ...]]   (default: build, configured
# with -DTAVELO_LOCAL_PROFILE=ON and the target tavelo-desktop-local built; every
# tests/e2e/*.test.mjs unless test files are named, relative to the repository's root)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
[ $# -gt 0 ] && shift
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tests/e2e/*.test.mjs)
program="$build/shell/tavelo-desktop-local"
[ -x "$program" ] || {
  echo "missing $program: configure $build with -DTAVELO_LOCAL_PROFILE=ON and build tavelo-desktop-local" >&2
  exit 1
}

scripts/make-local-ca.sh
(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
# The build installs the local service's packages; a build of the program alone does not.
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p artifacts

# Chromium counts itself offline without a network device besides loopback, and then the page
# opens no realtime connection. A fresh private network namespace (unshare -n) has nothing but
# lo: it gets a device that carries only a loopback address, so no traffic leaves 127.0.0.0/8.
if [ "$(id -u)" -eq 0 ] && ! ip -o link show | grep -qv ': lo:'; then
  ip link add tavelo-e2e type ifb
  ip addr add 127.0.0.2/32 dev tavelo-e2e
  ip link set tavelo-e2e up
fi

export TAVELO_LOCAL_PROGRAM="$program" TAVELO_ARTIFACTS="$root/artifacts"
# Another stage may choose the screen and the session bus's configuration. The first window
# fits the screen, so the screen holds the window's full 1440x900.
screen=${TAVELO_E2E_SCREEN:-1440x900x24}
bus=(scripts/private-session.sh)
[ -z "${TAVELO_E2E_BUS_CONFIG:-}" ] || bus+=(--config-file="$TAVELO_E2E_BUS_CONFIG")
# A bound for a hung window, well above the suite's few minutes on a loaded machine.
timeout --kill-after=10 1200 "${bus[@]}" -- xvfb-run -a -s "-screen 0 $screen" \
  node --test --test-concurrency=1 --test-reporter=spec "${tests[@]}"
