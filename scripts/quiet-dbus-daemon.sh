#!/bin/sh
# The session bus of the test session, without its warning about raising the fd limit.
exec dbus-daemon "$@" 2>/dev/null
