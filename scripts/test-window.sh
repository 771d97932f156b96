#!/usr/bin/env bash
# The shell's real-window tests: the built program under Xvfb inside a D-Bus session.
# Usage: scripts/test-window.sh [build-dir]   (default: build; the program must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
program="$root/$build/shell/tavelo-desktop"
[ -x "$program" ] || { echo "missing $program: build the target tavelo-desktop first" >&2; exit 1; }

(cd tests/shell && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p artifacts

export TAVELO_PROGRAM="$program" TAVELO_ARTIFACTS="$root/artifacts"
timeout --kill-after=10 600 scripts/private-session.sh -- xvfb-run -a -s "-screen 0 1280x900x24" \
  node --test --test-concurrency=1 --test-reporter=spec tests/shell/window.test.mjs
