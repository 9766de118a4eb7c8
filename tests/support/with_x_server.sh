#!/usr/bin/env bash
# Runs a command inside an X server of its own, with a window manager, so
# that windows get frames, focus and close boxes as on a desktop:
#   with_x_server.sh COMMAND [ARGUMENTS...]
# The server takes the first free display; both are stopped on exit.
set -euo pipefail

((${#@})) || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }

readonly wait_limit_s=20
work=$(mktemp -d "${TMPDIR:-/tmp}/x-server.XXXXXX")
server_pid=
manager_pid=

stop() {
    local pid
    for pid in $manager_pid $server_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $manager_pid $server_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT

source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

display_written() { grep -qx '[0-9][0-9]*' "$work/display" 2>/dev/null; }
window_manager_up() { wmctrl -m >/dev/null 2>&1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/server.log" &
server_pid=$!
if ! poll display_written; then
    echo "Xvfb did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY

openbox --sm-disable >"$work/manager.log" 2>&1 &
manager_pid=$!
if ! poll window_manager_up; then
    echo "openbox did not start:" >&2
    cat "$work/manager.log" >&2
    exit 1
fi

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

# Not exec: the trap has to outlive the command.
status=0
"$@" || status=$?
exit "$status"
