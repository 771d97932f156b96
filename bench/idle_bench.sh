#!/usr/bin/env bash
# Idle cost of the signed-in program against a bare Qt WebEngine window: layouts, style
# recalculations, requests and CPU per window, personal, hidden to the tray and in a workspace.
# Usage: bench/idle_bench.sh [build-dir] [seconds per window, default 30] [idle_bench.mjs options]
#   (targets tavelo-desktop-local and bare_webview built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
scripts/make-local-ca.sh
bench/npm_ci_once.sh tests/e2e
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec bench/in_private_network.sh $((seconds * 6 + 300)) node bench/idle_bench.mjs \
  --program "$build/shell/tavelo-desktop-local" --bare "$build/bench/bare_webview" --seconds "$seconds" "$@"
