#!/usr/bin/env bash
# A save to a full disk names the system's reason: the saver writes a million
# links to a file system of 64 KiB, under Wine with --windows:
#   check_full_disk.sh [--windows] REASON SAVER [WINE...]
# Mounting it needs root; the test is skipped (77) without.
set -euo pipefail

windows=false
if [[ ${1:-} == --windows ]]; then windows=true; shift; fi
(($# >= 2)) || { echo "usage: $0 [--windows] REASON SAVER [WINE...]" >&2; exit 2; }
reason=$1
saver=$2
shift 2

[[ $(id -u) == 0 ]] || { echo "mounting a small file system needs root"; exit 77; }
place=$(mktemp -d "${TMPDIR:-/tmp}/full-disk.XXXXXX")
trap 'umount "$place" 2>/dev/null || true; rmdir "$place"' EXIT
mount -t tmpfs -o size=64k tmpfs "$place" 2>/dev/null || { echo "no tmpfs can be mounted here"; exit 77; }

path=$place/Tovrane.txt
$windows && path="Z:${path//\//\\}"
status=0
said=$("$@" "$saver" "$path" full 2>&1 >/dev/null) || status=$?
said=${said//$'\r'/} # Windows' line ends
if ((status != 1)) || [[ ${said##*$'\n'} != "$reason" ]]; then
    echo "expected the save to fail with \"$reason\"; it ended with $status and said:" >&2
    echo "$said" >&2
    exit 1
fi
leftover=$(ls -A "$place")
[[ -z $leftover ]] || { echo "left on the disk: $leftover" >&2; exit 1; }
