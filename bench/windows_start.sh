#!/usr/bin/env bash
# Times the Windows program's start under Wine on an X server with a window
# manager, side by side with the same window built for Windows
# (bench/same_window.cpp) and, for reference, a window that only shows itself
# (bench/bare_window.cpp). The three run from the folder of the portable
# archive, with its libraries, one after the other in each round; the
# program has an empty link file. Each is timed by window_timing until its
# window is shown and answering, then closed as its close box does.
#
#   bench/windows_start.sh [--runs N] [WINDOWS_BUILD_DIR]
#
# WINDOWS_BUILD_DIR defaults to build/windows, built with the windows preset;
# window_timing comes from the Linux build, build/default (TOVRANE_LINUX_BUILD).
# Needs Xvfb, openbox, xprop and Wine. One Wine server, started for the
# whole run, serves every start.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=11
build="$root/build/windows"
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) build=$1; shift ;;
    esac
done

timing="${TOVRANE_LINUX_BUILD:-$root/build/default}/bench/window_timing"
wine="$root/tests/support/with_wine.sh"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
for binary in "$timing" "$build/same_window.exe" "$build/bare_window.exe" "$build/tovrane.exe"; do
    [[ -x $binary ]] || { echo "missing $binary: build first" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX="$work/wine-prefix"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    "$wine" --remove-prefix
    rm -rf "$work"
}
trap cleanup EXIT

"$wine" --new-prefix
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" \
    || { cat "$work/cpack.log" >&2; exit 1; }
cmake -E chdir "$work" cmake -E tar xf "$work/packages/tovrane-windows-x64.zip"
folder="$work/tovrane-windows-x64"
cp "$build/same_window.exe" "$build/bare_window.exe" "$folder/"

source "$root/bench/x_display.sh"
start_x_display
unset QT_QPA_PLATFORM QT_QPA_FONTDIR TOVRANE_WINDOWS_PATH
export LC_ALL=en_US.UTF-8
# Kept running, so that no start pays for starting it.
"$wineserver" -p -f >"$work/wineserver.log" 2>&1 &
pids+=($!)

# Prints "shown answering" of one run.
measure() {
    local line
    line=$(cd "$folder" && "$timing" "$wine" "./$1" 2>>"$work/programs.log") \
        || { echo "run of $1 failed: $line" >&2; tail -5 "$work/programs.log" >&2; exit 1; }
    sed -E 's/shown_ms=([^ ]+) answering_ms=([^ ]+).*/\1 \2/' <<<"$line"
}

: >"$work/figures"
for round in $(seq 0 "$runs"); do
    printf '0\r\n' >"$folder/Tovrane.txt"
    b=$(measure bare_window.exe)
    s=$(measure same_window.exe)
    e=$(measure tovrane.exe)
    [[ $(cat "$folder/Tovrane.txt") == $'0\r' ]] || { echo "the link file was not saved" >&2; exit 1; }
    ((round == 0)) && continue # the first round only warms the caches
    echo "$b $s $e" >>"$work/figures"
done

source "$root/bench/round_figures.sh"

# Columns: bare 1-2, same window 3-4, program 5-6; shown, answering.
echo "Windows program under $("$wine_loader" --version), $runs rounds after one warm-up, $(nproc) cores; medians."
printf '%-28s %12s %12s %12s\n' "" "bare window" "same window" "empty file"
printf '%-28s %12.1f %12.1f %12.1f\n' "start-up to shown (ms)" "$(column 1)" "$(column 3)" "$(column 5)"
printf '%-28s %12.1f %12.1f %12.1f\n' "start-up to answering (ms)" "$(column 2)" "$(column 4)" "$(column 6)"
printf 'Round by round, the empty file starts in %.2f times the same window'"'"'s time (%.2f to answering), %.2f times the bare window'"'"'s.\n' \
    "$(each '$5 / $3')" "$(each '$6 / $4')" "$(each '$5 / $1')"
