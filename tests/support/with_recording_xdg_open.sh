#!/usr/bin/env bash
# Runs a command with an xdg-open of its own first on PATH, which writes each
# argument it is given on a line of its own to the file named by
# TOVRANE_OPENED_RECORD, and opens nothing:
#   with_recording_xdg_open.sh COMMAND [ARGUMENTS...]
# Wine hands web addresses to xdg-open too, so this records what a Windows
# program under Wine gives the desktop.
set -euo pipefail

((${#@})) || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/xdg-open.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<'SCRIPT'
#!/bin/sh
for argument in "$@"; do printf '%s\n' "$argument"; done >>"$TOVRANE_OPENED_RECORD"
SCRIPT
chmod +x "$work/bin/xdg-open"
export TOVRANE_OPENED_RECORD=$work/opened.txt
export PATH=$work/bin:$PATH
unset BROWSER DEFAULT_BROWSER

# Not exec: the trap has to outlive the command.
status=0
"$@" || status=$?
exit "$status"
