#!/usr/bin/env bash
# Installs what is needed, builds the development program and starts it together with the
# local service, which stands in for the real services: signing in needs nothing outside.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/make-local-ca.sh
(cd tests/local-service && npm ci --no-audit --no-fund --loglevel=error)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_LOCAL_PROFILE=ON
cmake --build build --target tavelo-desktop-local
# Chromium's sandbox refuses to run as root; an ordinary user keeps it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

port=$(node -p 'require("./tests/local-service/profile.json").port')
# The local service also starts its realtime messaging service (a private Prosody) and the media
# gateway of calls (a private Janus), both on loopback; one that dies is started again on its
# ports, and stopping the service stops them.
node tests/local-service/server.mjs &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fsS --cacert tests/local-service/tls/ca.pem "https://localhost:$port/__local/health" \
    >/dev/null 2>&1 && break
  kill -0 "$service" 2>/dev/null || { echo "the local service did not start" >&2; exit 1; }
  sleep 0.2
done
# The local Janus offers call media on 127.0.0.1 only, which the page may then use.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--allow-loopback-in-peer-connection"
echo "The sign-in page opens in your browser at https://localhost:$port; it is signed by the"
echo "local CA in tests/local-service/tls/ca.pem, so the browser asks once to accept it."
build/shell/tavelo-desktop-local "$@"
