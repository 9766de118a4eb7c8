#!/usr/bin/env bash
# Makes the Windows icon, resources/tovrane.ico, from the window icon's PNGs:
# 16, 32, 48 and 256 pixels; the 256-pixel image goes in as PNG, the others
# as bitmaps. Needs ImageMagick; run it again whenever the PNGs change.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root/resources"
convert tovrane.png -filter Lanczos -resize 16x16 "$work/16.png"
cp tovrane.png "$work/32.png"
convert tovrane@2x.png -filter Lanczos -resize 48x48 "$work/48.png"
# Four times the 64-pixel image, pixel for pixel: sharp edges rather than blur.
convert tovrane@2x.png -filter point -resize 256x256 "$work/256.png"
convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/256.png" tovrane.ico
