#!/usr/bin/env bash
# Idle cost of the signed-in program against a bare Qt WebEngine window: layouts, style
# recalculations, requests, CPU and wake-ups per window, personal (shown, minimised, hidden to the
# tray) and in a workspace, pair by pair against the static copy.
# Usage: bench/idle_bench.sh [build-dir] [seconds per window, default 30] [pairs, default 1]
#   [idle_bench.mjs options]   (targets tavelo-desktop-local and bare_webview built;
#   TAVELO_BENCH_CPUS=6,7 keeps the measured windows on those cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
pairs=${3:-1}
shift $(($# < 3 ? $# : 3))
scripts/make-local-ca.sh
bench/npm_ci_once.sh tests/e2e
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec bench/in_private_network.sh $(((seconds * 7 + 150) * pairs + seconds + 300)) node bench/idle_bench.mjs \
  --program "$build/shell/tavelo-desktop-local" --bare "$build/bench/bare_webview" --seconds "$seconds" --pairs "$pairs" "$@"
