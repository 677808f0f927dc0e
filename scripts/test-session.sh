#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a throw-away HOME and XDG directories and an
# unlocked gnome-keyring, so nothing touches the user's real keyring. Needs no display or stdin.
#   test-session.sh [--fresh] COMMAND...
# Inside such a session already, COMMAND runs in that one; --fresh starts a new throw-away session
# all the same, so a test has a keyring, HOME and vault no other test sees. Otherwise, with
# ZELVIO_SESSION_DIR set, that directory is used and kept (a dev keyring and vault that survive
# between runs) instead of a throw-away one.
set -euo pipefail

fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi

if [ $fresh = 1 ] || [ "${ZELVIO_IN_TEST_SESSION:-}" != 1 ]; then
  if [ $fresh = 0 ] && [ -n "${ZELVIO_SESSION_DIR:-}" ]; then
    scratch=$ZELVIO_SESSION_DIR
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelvio-session.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
  fi
  mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" ZELVIO_IN_TEST_SESSION=1 \
    dbus-run-session --dbus-daemon="$(dirname "$0")/quiet-dbus-daemon.sh" -- "$0" "$@" || status=$?
  exit $status
fi

# Inside the session bus: gnome-keyring in the foreground, a child of this script that ends with it (a
# daemonised one that had not yet joined the bus outlived it). A newline on stdin unlocks (and first
# creates) the login keyring.
echo | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
trap 'kill "$keyring_pid" 2>/dev/null || true' EXIT
# The command starts once the daemon owns its name: a call before that would have the bus start another.
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    status=0
    "$@" || status=$?
    exit $status
  fi
  kill -0 "$keyring_pid" 2>/dev/null || break
  sleep 0.05
done
echo "test-session: gnome-keyring-daemon did not start" >&2
exit 1
