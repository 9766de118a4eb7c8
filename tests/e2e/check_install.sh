#!/usr/bin/env bash
# Installs the build under a fresh prefix and checks what lands there: the
# program, a valid menu entry that starts it by its full path, and the icon
# at both sizes, and nothing else.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A space in the prefix, as in many home folders.
prefix="$work/home folder/.local"

source "$(dirname "${BASH_SOURCE[0]}")/../support/polling.sh"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install"; }

expected=$(printf '%s\n' \
    ./bin/tovrane \
    ./share/applications/tovrane.desktop \
    ./share/icons/hicolor/32x32/apps/tovrane.png \
    ./share/icons/hicolor/64x64/apps/tovrane.png)
installed=$(cd "$prefix" && find . -type f | sort)
[[ $installed == "$expected" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

[[ -x $prefix/bin/tovrane ]] || fail "bin/tovrane is not executable"
cmp "$source/resources/tovrane.png" "$prefix/share/icons/hicolor/32x32/apps/tovrane.png" ||
    fail "32x32 icon"
cmp "$source/resources/tovrane@2x.png" "$prefix/share/icons/hicolor/64x64/apps/tovrane.png" ||
    fail "64x64 icon"

entry=$prefix/share/applications/tovrane.desktop
verdict=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $verdict"
[[ -z $verdict ]] || fail "desktop-file-validate: $verdict"
grep -qxF "Exec=\"$prefix/bin/tovrane\"" "$entry" || fail "Exec line: $(grep '^Exec=' "$entry")"
grep -qx 'Icon=tovrane' "$entry" || fail "Icon line: $(grep '^Icon=' "$entry")"

echo "install check passed"
