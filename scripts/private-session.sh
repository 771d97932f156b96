#!/usr/bin/env bash
# dbus-run-session with a runtime and a settings directory of the session's own: what the
# session's services keep there (the accessibility bus's socket, the desktop settings its
# launcher writes through dconf) is never another session's, nor the machine's user's.
# Usage: scripts/private-session.sh [dbus-run-session options] -- command ...
set -euo pipefail
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-session-XXXXXX")
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" dbus-run-session "$@"
