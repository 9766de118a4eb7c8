#!/usr/bin/env bash
# Fuzzes from the seeds, keeping the inputs it finds out of the seed folder:
#   run-fuzzer.sh FUZZER SEEDS [libFuzzer options...]
set -euo pipefail
fuzzer=$1
seeds=$2
shift 2
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
"$fuzzer" "$@" "$found" "$seeds"
