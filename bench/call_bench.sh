#!/usr/bin/env bash
# Cost of a call: the program in a live meeting with a Chromium page on the other side, against
# two Chromium pages on the same Janus room: join to first remote frame and CPU, for the
# program's own scene graph choice and with OpenGL kept.
# Usage: bench/call_bench.sh [build-dir] [seconds of CPU window, default 20] [runs, default 1]
#   [call_bench.mjs options]   (target tavelo-desktop-local and the front end built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
runs=${3:-1}
shift $(($# < 3 ? $# : 3))
scripts/make-local-ca.sh
(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec bench/in_private_network.sh $(((seconds + 120) * runs * 3 + 120)) node bench/call_bench.mjs \
  --program "$build/shell/tavelo-desktop-local" --seconds "$seconds" --runs "$runs" "$@"
