#!/bin/sh
# Chromium on the benchmark's measured cores (TAVELO_BENCH_CPUS), for puppeteer to launch.
exec /usr/bin/taskset -c "$TAVELO_BENCH_CPUS" /usr/bin/chromium "$@"
