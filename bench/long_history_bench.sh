#!/usr/bin/env bash
# A long conversation in the signed-in program against the same rows as static HTML in a bare
# Qt WebEngine window: older pages click to drawn, scroll frames and the list's memory.
# Usage: bench/long_history_bench.sh [build-dir] [messages, default 5000] [screens, default 50]
#   [long_history_bench.mjs options]   (targets tavelo-desktop-local and bare_webview built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
messages=${2:-5000}
screens=${3:-50}
shift $(($# < 3 ? $# : 3))
scripts/make-local-ca.sh
bench/npm_ci_once.sh tests/e2e
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec bench/in_private_network.sh $((messages / 5 + screens * 4 + 300)) node bench/long_history_bench.mjs \
  --program "$build/shell/tavelo-desktop-local" --bare "$build/bench/bare_webview" --messages "$messages" --screens "$screens" "$@"
