#!/usr/bin/env bash
# Runs a command inside a display and a session bus and, as root, in a private network
# namespace: the local service's fixed port and all traffic stay with this run, and a device
# carrying 127.0.0.2 makes Chromium count itself online and gives Janus its one ICE address (as
# in the end-to-end and media tests). Usage: bench/in_private_network.sh SECONDS COMMAND...
# TAVELO_BENCH_SCREEN sets the display's size (default 1280x900x24).
set -euo pipefail
limit=$1
shift
command=(timeout --kill-after=10 "$limit" "$(dirname "$0")/../scripts/private-session.sh" -- xvfb-run -a -s "-screen 0 ${TAVELO_BENCH_SCREEN:-1280x900x24}" "$@")
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && ip link add tavelo-bench type ifb &&
    ip addr add 127.0.0.2/32 dev tavelo-bench && ip link set tavelo-bench up && exec "$@"' sh "${command[@]}"
fi
exec "${command[@]}"
