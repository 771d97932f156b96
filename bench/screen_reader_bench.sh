#!/usr/bin/env bash
# What the page's accessibility tree costs, without a screen reader and with one.
# Usage: bench/screen_reader_bench.sh [build-dir] [earlier build-dir]
#   (target tavelo-desktop-local built; an earlier build's program is measured beside it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$(realpath "$build")/shell/tavelo-desktop-local"
windows=(--window "no screen reader=$program" --window "screen reader on=$program,reader")
if [ -n "${2:-}" ]; then
  earlier="$(realpath "$2")/shell/tavelo-desktop-local"
  windows=(--window "earlier build=$earlier" "${windows[@]}"
    --window "earlier, tree always on=$earlier,QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1,QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")
fi
scripts/make-local-ca.sh
bench/npm_ci_once.sh tests/e2e
[ -d tests/local-service/node_modules/@xmpp/component ] ||
  (cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec bench/in_private_network.sh 900 node bench/screen_reader_bench.mjs "${windows[@]}"
