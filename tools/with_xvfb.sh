#!/bin/bash
# Runs a command with an X server of its own, an Xvfb on a free display, and
# stops the server after; ends with the command's exit status.
#
#   tools/with_xvfb.sh [Xvfb options --] command [arguments]
#
# The options before "--" go to Xvfb (default: -screen 0 1024x768x24). The
# server writes its display number once it takes connections (-displayfd);
# the command starts then, with DISPLAY set. When the server is not installed,
# ends, or does not come up within KORVEL_XVFB_WAIT seconds (default 60), the
# command is not run: one line on standard error says why and the status is 125.
set -uo pipefail

XVFB_WAIT=${KORVEL_XVFB_WAIT:-60}
START_FAILED=125

fail() {
    echo "with_xvfb: $*" >&2
    exit "$START_FAILED"
}

server_options=(-screen 0 1024x768x24)
for ((i = 1; i <= $#; i++)); do
    if [ "${!i}" = "--" ]; then
        server_options=("${@:1:i-1}")
        shift "$i"
        break
    fi
done
[ $# -gt 0 ] || fail "no command given (usage: with_xvfb.sh [Xvfb options --] command [arguments])"
command -v Xvfb > /dev/null || fail "Xvfb is not installed (Debian package: xvfb)"

work=$(mktemp -d) || fail "cannot make a temporary folder"
server=""
# Asks the server to end, and ends it after 5 s if it has not.
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null
        for _ in {1..50}; do
            kill -0 "$server" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server's display number comes through a pipe: written whenever the
# server is ready, it waits there until it is read, so no start is missed.
mkfifo "$work/display" || fail "cannot make a pipe in $work"
Xvfb "${server_options[@]}" -displayfd 3 3> "$work/display" > "$work/server.log" 2>&1 &
server=$!
exec {display_pipe}< "$work/display"
display=""
read -r -t "$XVFB_WAIT" -u "$display_pipe" display
read_status=$?
exec {display_pipe}<&-

# read waits longer than the bound only when the server keeps the pipe open.
if [ "$read_status" -gt 128 ]; then
    fail "Xvfb did not come up within $XVFB_WAIT s (options: ${server_options[*]})"
fi
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
    fail "Xvfb ended without taking connections (options: ${server_options[*]}): $(tail -n 1 "$work/server.log")"
fi

DISPLAY=":$display" "$@"
