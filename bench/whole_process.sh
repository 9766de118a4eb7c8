#!/usr/bin/env bash
# Times the program as a whole process under an X server with a window
# manager, side by side with its floor: the same window drawn with stock Qt
# widgets and nothing behind it (bench/same_window.cpp), and, for closing,
# the disk's own time to write the same bytes durably (bench/durable_write.cpp).
# A window that only shows itself (bench/bare_window.cpp) runs for reference.
# Each round runs the bare window, the same window, the program on an empty
# link file, the program on a file of many links and the durable write of
# that file, one after the other; the ratios are taken round by round, so
# that a machine whose speed drifts compares fairly.
#
#   bench/whole_process.sh [--runs N] [--links N | --million] [BUILD_DIR]
#
# Figures: start-up until the window is shown (and until it first answers
# the X server), the close request until the window is gone from the screen,
# the close request until the process has ended (its save included), and
# peak memory. --million runs 1,000,000 links instead of 100,000.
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
        --million) links=1000000; shift ;;
        -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) build=$1; shift ;;
    esac
done

program="$build/tovrane"
bare="$build/bench/bare_window"
same="$build/bench/same_window"
timing="$build/bench/window_timing"
durable="$build/bench/durable_write"
for binary in "$program" "$bare" "$same" "$timing" "$durable"; do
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

source "$root/bench/x_display.sh"
start_x_display
unset QT_QPA_PLATFORM

# Each program in a folder of its own: the link file lives beside it.
mkdir "$work/bare" "$work/same" "$work/empty" "$work/full" "$work/floor"
cp "$bare" "$work/bare/"
cp "$same" "$work/same/"
cp "$program" "$work/empty/"
cp "$program" "$work/full/"
printf '0\r\n' >"$work/empty.txt"
awk -v count="$links" 'BEGIN {
    printf "%d\r\n", count
    for (i = 1; i <= count; ++i)
        printf "%d,\"Example page %06d\",\"https://www.example.com/section/page-%06d.html\"\r\n", i, i, i
}' >"$work/full.txt"
file_bytes=$(stat -c %s "$work/full.txt")

# Prints the figures of one run as "shown answering gone close rss".
measure() {
    local folder=$1 binary=$2 line
    line=$(cd "$work/$folder" && "$timing" "./$binary" 2>>"$work/programs.log") \
        || { echo "run of $folder failed: $line" >&2; tail -5 "$work/programs.log" >&2; exit 1; }
    sed -E 's/shown_ms=([^ ]+) answering_ms=([^ ]+) gone_ms=([^ ]+) close_ms=([^ ]+) max_rss_kib=([^ ]+).*/\1 \2 \3 \4 \5/' <<<"$line"
}

# The disk's time to replace the same file durably, from the same state.
durable_write() {
    local file="$work/floor/Tovrane.txt"
    cp "$work/full.txt" "$file"
    sync "$file"
    "$durable" "$file" | sed -E 's/durable_write_ms=//'
}

# The link files are put in place at the start of each round, on disk, and
# left alone a few seconds before the runs, as a file saved long ago would be:
# the program's own save then waits for no earlier writes.
declare -A inode
place_link_files() {
    local case file
    for case in empty full; do
        file="$work/$case/Tovrane.txt"
        cp "$work/$case.txt" "$file"
        sync "$file"
        inode[$case]=$(stat -c %i "$file")
    done
    sleep 2.5
}

# The program must have saved on closing: the file it leaves is the one it read.
run_program() {
    local case=$1
    local file="$work/$case/Tovrane.txt"
    measure "$case" tovrane
    [[ $(stat -c %i "$file") != "${inode[$case]}" ]] && cmp -s "$work/$case.txt" "$file" \
        || { echo "the $case link file was not saved back unchanged" >&2; exit 1; }
}

: >"$work/figures"
for round in $(seq 0 "$runs"); do
    place_link_files
    b=$(measure bare bare_window)
    s=$(measure same same_window)
    e=$(run_program empty)
    f=$(run_program full)
    d=$(durable_write)
    ((round == 0)) && continue # the first round only warms the caches
    echo "$b $s $e $f $d" >>"$work/figures"
done

source "$root/bench/round_figures.sh"

# Columns: bare 1-5, same window 6-10, empty 11-15, full 16-20, durable
# write 21; within each window: shown answering gone close rss.
echo "Whole process, $runs rounds after one warm-up, $(nproc) cores; medians."
printf '%-30s %12s %12s %12s %14s\n' "" "bare window" "same window" "empty file" "$links links"
row() {
    printf "%-30s %12$2 %12$2 %12$2 %14$2\n" "$1" "$(column "$3")" "$(column $(($3 + 5)))" \
        "$(column $(($3 + 10)))" "$(column $(($3 + 15)))"
}
row "start-up to shown (ms)" .1f 1
row "start-up to answering (ms)" .1f 2
row "close to window gone (ms)" .1f 3
row "close to exit (ms)" .1f 4
row "peak memory (KiB)" d 5
printf '%-30s %12s %12s %12s %14.1f\n' "durable write (ms)" "" "" "" "$(column 21)"
file_bytes_mib=$(awk -v b="$file_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "link file: $file_bytes bytes ($file_bytes_mib MiB)"

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "met" : "MISSED" }'; }
start_limit=$( ((links > 100000)) && echo 3.00 || echo 1.20)
empty_start=$(each '$11 / $6')
full_start=$(each '$16 / $6')
empty_gone=$(each '$13 / $8')
full_gone=$(each '$18 / $8')
full_exit=$(each '$19 / ($9 + $21)')
extra_file=$(each "(\$20 - \$10) * 1024 / $file_bytes")
echo
echo "Targets, against the same window (median of the round-by-round ratios):"
printf '  start-up, empty file:              %5.2f x same window   (at most 1.15)  %s\n' \
    "$empty_start" "$(verdict "$empty_start" 1.15)"
printf '  start-up, %8d links:          %5.2f x same window   (at most %s)  %s\n' \
    "$links" "$full_start" "$start_limit" "$(verdict "$full_start" "$start_limit")"
printf '  window gone, empty file:           %5.2f x same window   (at most 1.25)  %s\n' \
    "$empty_gone" "$(verdict "$empty_gone" 1.25)"
printf '  window gone, %8d links:       %5.2f x same window   (at most 1.25)  %s\n' \
    "$links" "$full_gone" "$(verdict "$full_gone" 1.25)"
printf '  exit, %8d links:              %5.2f x (same window close + durable write)  (at most 1.50)  %s\n' \
    "$links" "$full_exit" "$(verdict "$full_exit" 1.5)"
printf '  memory over same window, %8d links: %5.2f x the file  (at most 1.50)  %s\n' \
    "$links" "$extra_file" "$(verdict "$extra_file" 1.5)"
echo "For reference, against the bare window:"
printf '  start-up, empty file %5.2f x, %d links %5.2f x; exit, %d links %5.2f x\n' \
    "$(each '$11 / $1')" "$links" "$(each '$16 / $1')" "$links" "$(each '$19 / $4')"
echo "  (answering: shown and the first request after it answered; a figure, not a target)"
