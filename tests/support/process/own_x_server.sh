#!/bin/sh
# own_x_server.sh <program> [argument...]: runs the program; with QUORVEX_OWN_X_SERVER=1, on an X
# server of its own (Xvfb as the suite's: the same screen, -noreset), so that no other test's window
# can take its window's activation or cover what it reads of the screen while the rest of the suite
# runs beside it. The server takes the first free display number (-displayfd) and ends with the
# program however the program ends: it is a child of this process, which becomes the program
# (exec), and its parent-death signal is SIGTERM, on which it removes its socket.
set -u
if [ "${QUORVEX_OWN_X_SERVER:-}" != 1 ]; then exec "$@"; fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/x-server.XXXXXX") || exit 1
mkfifo "$folder/display" || exit 1
setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp \
    3>"$folder/display" >"$folder/log" 2>&1 &
read -r number <"$folder/display"
if [ -z "$number" ]; then
    echo "own_x_server.sh: Xvfb did not start:" >&2
    cat "$folder/log" >&2
    rm -rf "$folder"
    exit 1
fi
rm -rf "$folder"
DISPLAY=:$number exec "$@"
