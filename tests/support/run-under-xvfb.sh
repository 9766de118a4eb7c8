#!/usr/bin/env bash
# Runs a command against an X server of its own, on a display nobody else uses.
set -euo pipefail

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 20 -u "$display_fd" number
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
"$@"
