#!/usr/bin/env bash
# Times the program as a whole process under an X server with a window
# manager, side by side with a window that only shows itself: start-up until
# the window is shown, closing until the process is gone, and peak memory.
# Each round runs the bare window, the program on an empty link file and the
# program on a 100,000-link file, one after the other; the ratios are taken
# round by round, so that a machine whose speed drifts compares fairly.
#
#   bench/whole_process.sh [--runs N] [--links N] [BUILD_DIR]
#
# BUILD_DIR defaults to build/default. Needs Xvfb, openbox and xprop. The
# programs run from a new folder under TMPDIR (default /tmp): the closing
# figures include the save's wait for the disk, which a memory-backed TMPDIR
# such as /dev/shm leaves out.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=11
links=100000
build="$root/build/default"
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --links) links=$2; shift 2 ;;
        -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) build=$1; shift ;;
    esac
done

program="$build/tovrane"
bare="$build/bench/bare_window"
timing="$build/bench/window_timing"
for binary in "$program" "$bare" "$timing"; do
    [[ -x $binary ]] || { echo "missing $binary: build first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display nobody else uses, and a light window manager.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "the window manager did not start" >&2; exit 1; }

# Each program in a folder of its own: the link file lives beside it.
mkdir "$work/bare" "$work/empty" "$work/full"
cp "$bare" "$work/bare/"
cp "$program" "$work/empty/"
cp "$program" "$work/full/"
printf '0\r\n' >"$work/empty.txt"
awk -v count="$links" 'BEGIN {
    printf "%d\r\n", count
    for (i = 1; i <= count; ++i)
        printf "%d,\"Example page %06d\",\"https://www.example.com/section/page-%06d.html\"\r\n", i, i, i
}' >"$work/full.txt"
file_bytes=$(stat -c %s "$work/full.txt")

# Prints the figures of one run as "shown answering close rss".
measure() {
    local folder=$1 binary=$2 line
    line=$(cd "$work/$folder" && "$timing" "./$binary" 2>>"$work/programs.log") \
        || { echo "run of $folder failed: $line" >&2; tail -5 "$work/programs.log" >&2; exit 1; }
    sed -E 's/shown_ms=([^ ]+) answering_ms=([^ ]+) close_ms=([^ ]+) max_rss_kib=([^ ]+).*/\1 \2 \3 \4/' <<<"$line"
}

# The program must have saved on closing: the file it leaves is the one it read.
# The copy is on disk before the run, as a file saved long ago would be, so
# that the program's own save does not wait for the copy's writes as well.
run_program() {
    local case=$1
    local file="$work/$case/Tovrane.txt" before
    cp "$work/$case.txt" "$file"
    sync "$file"
    before=$(stat -c %i "$file")
    measure "$case" tovrane
    [[ $(stat -c %i "$file") != "$before" ]] && cmp -s "$work/$case.txt" "$file" \
        || { echo "the $case link file was not saved back unchanged" >&2; exit 1; }
}

: >"$work/figures"
for round in $(seq 0 "$runs"); do
    b=$(measure bare bare_window)
    e=$(run_program empty)
    f=$(run_program full)
    ((round == 0)) && continue # the first round only warms the caches
    echo "$b $e $f" >>"$work/figures"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$work/figures" | median; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/figures" | median; }

# Columns: bare 1-4, empty 5-8, full 9-12; within each: shown answering close rss.
echo "Whole process, $runs rounds after one warm-up, $(nproc) cores; medians."
printf '%-30s %12s %12s %12s\n' "" "bare window" "empty file" "$links links"
printf '%-30s %12.1f %12.1f %12.1f\n' "start-up to shown (ms)" "$(column 1)" "$(column 5)" "$(column 9)"
printf '%-30s %12.1f %12.1f %12.1f\n' "start-up to answering (ms)" "$(column 2)" "$(column 6)" "$(column 10)"
printf '%-30s %12.1f %12.1f %12.1f\n' "close to exit (ms)" "$(column 3)" "$(column 7)" "$(column 11)"
printf '%-30s %12d %12d %12d\n' "peak memory (KiB)" "$(column 4)" "$(column 8)" "$(column 12)"
echo "link file: $file_bytes bytes"

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "met" : "MISSED" }'; }
empty_start=$(ratio 5 1)
full_start=$(ratio 9 1)
full_close=$(ratio 11 3)
extra_kib=$(awk '{ print $12 - $4 }' "$work/figures" | median)
allowed_kib=$((4 * file_bytes / 1024))
echo
echo "Targets (median of the round-by-round ratios):"
printf '  empty file start-up / bare:       %5.2f  (at most 1.30)  %s\n' "$empty_start" "$(verdict "$empty_start" 1.3)"
printf '  %d links start-up / bare:     %5.2f  (at most 2.00)  %s\n' "$links" "$full_start" "$(verdict "$full_start" 2)"
printf '  %d links close / bare close:  %5.2f  (at most 2.00)  %s\n' "$links" "$full_close" "$(verdict "$full_close" 2)"
printf '  %d links memory over bare:   %6d KiB (at most %d KiB, 4 x the file)  %s\n' \
    "$links" "$extra_kib" "$allowed_kib" "$(verdict "$extra_kib" "$allowed_kib")"
echo "  (answering: shown and the first request after it answered; a figure, not a target)"
