#!/usr/bin/env bash
# Builds the portable archive, unpacks it into a fresh folder and runs the
# program from there on the X display: closed as by its close box, it must
# leave its link file beside itself and nowhere else.
#   check_bundle.sh BUILD_DIR     (with DISPLAY set, see with_x_server.sh)
set -euo pipefail

build=$1
readonly wait_limit_s=20
work=$(mktemp -d "${TMPDIR:-/tmp}/bundle-check.XXXXXX")
program_pid=
stop() {
    [[ -z $program_pid ]] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/polling.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_closing.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
archives=("$work"/packages/*.tar.gz)
((${#archives[@]} == 1)) && [[ -f ${archives[0]} ]] || fail "expected one archive, found: ${archives[*]}"

mkdir -p "$work/unpacked here" "$work/elsewhere"
tar -xzf "${archives[0]}" -C "$work/unpacked here"
folders=("$work/unpacked here"/*)
((${#folders[@]} == 1)) && [[ -d ${folders[0]} ]] || fail "expected one top folder in the archive"
folder=${folders[0]}
contents=$(cd "$folder" && find . -type f | sort)
[[ $contents == $'./README.md\n./docs/screenshot.png\n./tovrane' ]] || fail "archive holds:"$'\n'"$contents"
# Qt is the system's: a file put beside the program is never loaded as a library.
if readelf -d "$folder/tovrane" | grep -q -E '\((RPATH|RUNPATH)\)'; then
    fail "the program looks for libraries in its own folder"
fi

window_of_program() {
    window=$(wmctrl -lp | awk -v pid="$program_pid" '$3 == pid { print $1; exit }')
    [[ -n $window ]]
}

# Started from another folder: the link file goes beside the program, not
# into the working folder.
(cd "$work/elsewhere" && exec env QT_QPA_PLATFORM=xcb "$folder/tovrane") >"$work/program.log" 2>&1 &
program_pid=$!
poll window_of_program || { cat "$work/program.log" >&2; fail "no window appeared"; }
close_window_for_a_clean_end

printf '0\r\n' | cmp - "$folder/Tovrane.txt" || fail "Tovrane.txt beside the program"
[[ -z $(ls -A "$work/elsewhere") ]] || fail "files left in the working folder: $(ls -A "$work/elsewhere")"

echo "bundle check passed"
