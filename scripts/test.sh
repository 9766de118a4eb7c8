#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# In CI, run as root, some tests run programs as other users; so that none
# comes to depend on the checkout lying where other users may enter, a
# checkout they can enter is tested from a clone of its commit in a folder
# only root may enter, as a home folder on a fresh machine is.
if [[ ${CI:-} == true ]] && ((EUID == 0)) &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$root"; then
    private=$(mktemp -d)
    trap 'rm -rf "$private"' EXIT
    git clone --quiet "$root" "$private/tovrane"
    echo "Testing $(git -C "$private/tovrane" rev-parse --short HEAD) from $private/tovrane"
    "$private/tovrane/scripts/test.sh"
    exit
fi
# The tests run copies of the programs from temporary folders of their own,
# which a temporary folder mounted noexec, as on hardened machines, refuses.
if findmnt -no OPTIONS --target "${TMPDIR:-/tmp}" | tr , '\n' | grep -qx noexec; then
    export TMPDIR=$root/build/tmp
    mkdir -p "$TMPDIR"
fi
"$root/scripts/setup.sh" default
cd "$root"
ctest --preset default --parallel "$(nproc)"
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the link file fuzzer over its seeds and then for a minute.
"$root/scripts/setup.sh" asan
ctest --preset asan --parallel "$(nproc)"
# The Windows program, built with MinGW-w64 against Qt for Windows (built
# from Debian's source once per machine), its tests and its archive under Wine.
"$root/scripts/build-windows.sh" >/dev/null
ctest --preset windows --parallel "$(nproc)"
