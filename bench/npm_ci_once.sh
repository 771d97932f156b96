#!/usr/bin/env bash
# Installs a folder's packages from its lock, unless node_modules already holds exactly what
# the lock names (npm's own record of the installed tree, whoever installed it).
# Usage: bench/npm_ci_once.sh DIR
set -euo pipefail
dir=$1
node -e '
const { readFileSync } = require("node:fs");
const dir = process.argv[1];
const lock = JSON.parse(readFileSync(`${dir}/package-lock.json`, "utf8")).packages ?? {};
let installed;
try {
  installed = JSON.parse(readFileSync(`${dir}/node_modules/.package-lock.json`, "utf8")).packages ?? {};
} catch {
  process.exit(1);
}
const same = (a, b) => a && b && a.version === b.version && a.integrity === b.integrity;
const complete = Object.entries(lock).every(([path, entry]) => path === "" || entry.optional || same(entry, installed[path]));
const nothingElse = Object.entries(installed).every(([path, entry]) => same(entry, lock[path]));
process.exit(complete && nothingElse ? 0 : 1);
' "$dir" && exit 0
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
