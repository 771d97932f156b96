#!/usr/bin/env bash
# Start-up and idle-memory benchmark of the shell against a bare Qt WebEngine window.
# Usage: bench/shell_startup.sh [build-dir] [runs]   (targets tavelo-desktop and bare_webview built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench/npm_ci_once.sh tests/shell
timeout --kill-after=10 300 scripts/private-session.sh -- xvfb-run -a -s "-screen 0 1280x900x24" \
  node bench/shell_startup.mjs "$build/shell/tavelo-desktop" "$build/bench/bare_webview" "${2:-3}"
