#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

# Unity builds: the core's translation units share their heavy headers (Asio, nlohmann_json,
# GoogleTest), which is most of the compile time, in every build below.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)

# Line tables are enough for the tests' stacks and build far faster than full debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_WERROR=ON \
  -DTAVELO_LOCAL_PROFILE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${unity[@]}"
cmake --build build
# The automation protocol library on its own, as another program would use it.
cmake -S automation-protocol -B build-protocol -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-protocol
# The front end's lint before its tests (Vitest runs under ctest).
(cd web && npm run lint --silent)
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/test-window.sh build
scripts/test-desktop-session.sh build
scripts/test-e2e.sh build
scripts/test-media.sh
scripts/test-keychain.sh build
scripts/lifecycle-self-test.sh build

# The async primitives, the dispatcher, the automation server and the HTTP engine once more
# under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_SANITIZE_THREAD=ON \
  -DTAVELO_BUILD_SHELL=OFF -DTAVELO_BUILD_BENCH=OFF -DTAVELO_WERROR=ON "${unity[@]}"
cmake --build build-tsan --target async_tests dispatcher_tests automation_tests http_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"
build-tsan/tests/async/async_tests --gtest_brief=1
build-tsan/tests/lib/dispatcher_tests --gtest_brief=1
build-tsan/tests/automation/automation_tests --gtest_brief=1
build-tsan/tests/http/http_tests --gtest_brief=1

# The async primitives, the dispatcher, the HTTP engine, the automation server and the
# program's teardown order once more under AddressSanitizer and UndefinedBehaviorSanitizer:
# a use after free at the end of a run, a leak or an undefined operation stops the stage.
asan_tests=(async/async_tests lib/dispatcher_tests lib/teardown_tests http/http_tests
  automation/automation_tests)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_SANITIZE_ADDRESS=ON \
  -DTAVELO_BUILD_SHELL=OFF -DTAVELO_BUILD_BENCH=OFF -DTAVELO_WERROR=ON "${unity[@]}"
cmake --build build-asan --target "${asan_tests[@]##*/}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for binary in "${asan_tests[@]}"; do
  "build-asan/tests/$binary" --gtest_brief=1
done

# The automation envelope reader under libFuzzer for a bounded time.
mkdir -p artifacts
if ! scripts/fuzz-automation-protocol.sh > artifacts/fuzz-automation-protocol.log 2>&1; then
  tail -n 60 artifacts/fuzz-automation-protocol.log
  exit 1
fi
tail -n 12 artifacts/fuzz-automation-protocol.log

# Benchmarks print their figures; a short run is enough to show them.
build/bench/dispatch_bench --benchmark_min_time=0.2
build/bench/asset_bench --benchmark_min_time=0.2
build/bench/upload_bench
build/bench/automation_bench
# The real window's benchmarks against a bare Qt WebEngine window and Chromium pages, short
# windows here (alone, bench/idle_bench.sh measures 30 s windows and bench/call_bench.sh a call's
# steady 30-60 s, bench/long_history_bench.sh 5,000 messages and 50 screens).
bench/shell_startup.sh build 3
bench/idle_bench.sh build 10
bench/long_history_bench.sh build 1000 10
bench/call_bench.sh build 10 1 --steady 10-20
echo "all test stages finished in $root"
