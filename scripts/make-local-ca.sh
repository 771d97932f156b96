#!/usr/bin/env bash
# Makes the local service's CA and its server certificate, whose names are the service hosts
# of tests/local-service/profile.json plus 127.0.0.1. The CA is kept once made; the server
# certificate is made again when the host list changes or it is about to expire.
# Usage: scripts/make-local-ca.sh [output dir]   (default: tests/local-service/tls)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tests/local-service/tls}
profile=$root/tests/local-service/profile.json
mkdir -p "$out"
chmod 700 "$out"

names=$(node -e 'for (const h of require(process.argv[1]).hosts) console.log(h)' "$profile")
san="IP:127.0.0.1"
for name in $names; do san="$san,DNS:$name"; done

if [ ! -s "$out/ca.pem" ] || [ ! -s "$out/ca.key" ]; then
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$out/ca.key" -out "$out/ca.pem" -days 3650 -sha256 \
    -subj "/O=Tavelo Desktop local service/CN=Tavelo Desktop local CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  rm -f "$out/server.pem"
fi

if [ -s "$out/server.pem" ] && [ "$(cat "$out/server.san" 2>/dev/null)" = "$san" ] &&
  openssl x509 -in "$out/server.pem" -noout -checkend 604800 >/dev/null; then
  exit 0
fi

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$out/server.key" -out "$out/server.csr" \
  -subj "/O=Tavelo Desktop local service/CN=localhost" 2>/dev/null
cat >"$out/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
openssl x509 -req -in "$out/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" \
  -CAcreateserial -out "$out/server.crt" -days 397 -sha256 -extfile "$out/server.ext" 2>/dev/null
# The server sends its certificate with the CA, so a client sees the whole chain.
cat "$out/server.crt" "$out/ca.pem" >"$out/server.pem"
printf '%s' "$san" >"$out/server.san"
rm -f "$out/server.csr" "$out/server.ext" "$out/server.crt"
chmod 600 "$out"/*.key
echo "local service certificates in $out"
