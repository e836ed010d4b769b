#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command with an unlocked, throw-away secrets keyring on the current session bus. Meant to run
# under dbus-run-session: the daemon leaves when that private bus closes.
set -euo pipefail
keyring_home=$(mktemp -d)
chmod 700 "$keyring_home"
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
    printf 'kestrelon-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
fi
status=0
"$@" || status=$?
rm -rf "$keyring_home"
exit "$status"
