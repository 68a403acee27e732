#!/usr/bin/env bash
# Runs a command beside a throwaway secret service: a private D-Bus session with gnome-keyring unlocked,
# its keyring in a temporary folder. The credential tests need a real secret service and must never
# reach the user's own keyring, so this is used even on a desktop that has one.
# Without dbus-run-session or gnome-keyring-daemon the command runs as it is and those tests are
# skipped, unless TAVELO_REQUIRE_KEYRING=1 (as in CI), which makes that an error.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    shift
    if ! printf '%s' "tavelo-tests" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
        echo "with-keyring: gnome-keyring-daemon did not start" >&2
        exit 1
    fi
    export TAVELO_TEST_KEYRING=1
    exec "$@"
fi

if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    if [ "${TAVELO_REQUIRE_KEYRING:-}" = 1 ]; then
        echo "with-keyring: dbus-run-session and gnome-keyring-daemon are needed (scripts/deps.sh installs them)" >&2
        exit 1
    fi
    echo "with-keyring: no dbus-run-session or gnome-keyring-daemon; the credential tests are skipped" >&2
    exec "$@"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-keyring-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/run"
# The session's keyring lives in the temporary folder, not in the user's.
XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" dbus-run-session -- bash "$0" --inside "$@"
