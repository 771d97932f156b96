#!/usr/bin/env bash
# Builds the automation protocol's libFuzzer target with clang (address and undefined-behaviour
# sanitizers) in a build directory of its own and runs it for a bounded time. Any crash, sanitizer
# report or broken promise makes the script exit non-zero.
#   FUZZ_SECONDS   run time in seconds (default 60)
#   FUZZ_BUILD_DIR build directory (default: build-fuzz in the checkout)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
RUN_SECONDS="${FUZZ_SECONDS:-60}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELO_BUILD_SHELL=OFF -DTAVELO_BUILD_BENCH=OFF -DTAVELO_BUILD_FUZZ=ON >/dev/null
ninja -C "$BUILD" fuzz_automation_protocol

# Seeds: the envelopes of the test corpus, one file each.
SEEDS="$BUILD/fuzz-seeds"
CORPUS="$BUILD/fuzz-corpus"
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$CORPUS"
awk -F ' [|] ' -v dir="$SEEDS" '!/^#/ && NF >= 7 { printf "%s", $3 > (dir "/seed-" NR); close(dir "/seed-" NR) }' \
  "$ROOT/tests/automation-protocol/corpus/envelopes.txt"

"$BUILD/fuzz/automation-protocol/fuzz_automation_protocol" \
  -max_total_time="$RUN_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 "$CORPUS" "$SEEDS"
