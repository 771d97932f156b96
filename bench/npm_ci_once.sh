#!/usr/bin/env bash
# Installs a folder's packages from its lock, unless they were installed from this very lock
# already. Usage: bench/npm_ci_once.sh DIR
set -euo pipefail
dir=$1
stamp="$dir/node_modules/.installed-from-lock"
lock=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock" ] && exit 0
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
echo "$lock" >"$stamp"
