#!/usr/bin/env bash
# Installs what building and running Tovrane needs, builds the program alone
# (Release, in build/run) and opens its window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" run tovrane
exec "$root/build/run/tovrane"
