#!/usr/bin/env bash
# The video client against a real Janus, inside a private network namespace so that media stays
# on 127.0.0.0/8: loopback plus an ifb device with 127.0.0.2, the one address Janus gathers on.
# Usage: scripts/test-media.sh   (the front end must be built: web/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/make-local-ca.sh
(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
(cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
exec unshare -n sh -c 'ip link set lo up && ip link add tavelo-ice type ifb && ip addr add 127.0.0.2/32 dev tavelo-ice &&
  ip link set tavelo-ice up && exec timeout --kill-after=10 300 node --test --test-reporter=spec tests/e2e/videoclient.test.mjs'
