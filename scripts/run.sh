#!/usr/bin/env bash
# Sets up, builds, and opens the Tovrane window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" default
exec "$root/build/default/tovrane"
