#!/usr/bin/env bash
# Cost of a call: the program in a live meeting with a Chromium page on the other side, against
# two Chromium pages on the same Janus room: join to first remote frame and CPU, for the
# program's own scene graph choice and with OpenGL kept.
# Usage: bench/call_bench.sh [build-dir] [seconds of the first CPU window, default 20]
#   [runs, default 1] [call_bench.mjs options, e.g. --steady 30-60, --mode NAME=VAR=VALUE]
#   (target tavelo-desktop-local and the front end built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
runs=${3:-1}
shift $(($# < 3 ? $# : 3))
scripts/make-local-ca.sh
bench/npm_ci_once.sh tests/e2e
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
# Three windows side by side: none lies over another while it is measured.
export TAVELO_BENCH_SCREEN=4000x900x24
# Each of three sessions per run lasts to the end of its steady window (60 s by default).
exec bench/in_private_network.sh $(((seconds > 90 ? seconds : 90) * runs * 3 + 120 * runs * 3 + 120)) node bench/call_bench.mjs \
  --program "$build/shell/tavelo-desktop-local" --seconds "$seconds" --runs "$runs" "$@"
