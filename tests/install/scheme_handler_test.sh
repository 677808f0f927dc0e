#!/usr/bin/env bash
# A zelvio:// link finds the installed app with the install prefix on XDG_DATA_DIRS: xdg-open starts the installed
# program with the link as its one argument, and the session bus starts it for its D-Bus name. The installed
# program is swapped for one that writes down how it was started.
#   scheme_handler_test.sh CMAKE BUILD_DIR DBUS_DAEMON
set -uo pipefail
cmake=$1 build=$2 dbus_daemon=$3
# shellcheck source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
prefix=$scratch/prefix
install_into "$cmake" "$build" "$prefix"
calls=$scratch/calls
stand_in() {  # stand_in EXIT_STATUS
  printf '#!/bin/sh\nprintf "%%s\\n" "$#:$*" >>"%s"\nexit %s\n' "$calls" "$1" >"$prefix/bin/zelvio-app"
  chmod +x "$prefix/bin/zelvio-app"
}
stand_in 0

export XDG_DATA_DIRS=$prefix/share:/usr/share
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database"
default=$(xdg-mime query default x-scheme-handler/zelvio)
[ "$default" = app.vesk.zelvio.desktop ] || fail "xdg-mime's handler of zelvio:// is '$default'"

# xdg-open as on a desktop it does not know (its generic path, that of most phone shells): any display will do,
# and a browser that fails stands in for those it would try when no handler answers.
link='zelvio://totp/add?payload=AbC-_09&v=1'
env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
  DISPLAY=:99 BROWSER=false xdg-open "$link" || fail "xdg-open $link failed"
[ "$(cat "$calls" 2>/dev/null)" = "1:$link" ] || fail "xdg-open started: $(cat "$calls" 2>/dev/null)"

# A session bus whose service folders come from XDG_DATA_DIRS starts the app for a call to its name. The stand-in
# never takes the name and fails, so that the bus answers the call at once instead of waiting for the name.
: >"$calls"
stand_in 1
dbus-run-session --dbus-daemon="$dbus_daemon" -- dbus-send --session --print-reply --reply-timeout=5000 --dest=app.vesk.zelvio \
  /app/vesk/zelvio org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
[ "$(cat "$calls")" = "0:" ] || fail "D-Bus activation started: $(cat "$calls")"

[ "$failures" -eq 0 ] || exit 1
echo "scheme handler: ok"
