#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 and its portable archive,
# build/windows/tovrane-windows-x64.zip: the program, the Qt libraries and
# plugins it loads, the compiler's runtime libraries, stripped, and the README.
#   build-windows.sh
# Qt for Windows is built from Debian's source the first time (see
# build-qt-windows.sh) and reused after that. Test the build with
#   ctest --preset windows      (under Wine)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-packages.sh" "$root/scripts/packages-run.txt" "$root/scripts/packages-test.txt"
TOVRANE_WINDOWS_QT=$("$root/scripts/build-qt-windows.sh")
export TOVRANE_WINDOWS_QT

cd "$root"
# CMake keeps the Qt it found first; a build made against another Qt folder
# (other options, another version) is configured afresh.
fresh=()
cache=build/windows/CMakeCache.txt
if [[ -f $cache ]] && ! grep -q "^Qt6Core_DIR:PATH=$TOVRANE_WINDOWS_QT/" "$cache"; then
    fresh=(--fresh)
fi
cmake --preset windows "${fresh[@]}" >/dev/null
cmake --build --preset windows --parallel "$(nproc)"
rm -rf build/windows/package
cpack --config build/windows/CPackConfig.cmake -B build/windows/package >/dev/null
mv build/windows/package/tovrane-windows-x64.zip build/windows/tovrane-windows-x64.zip
rm -rf build/windows/package
echo "$root/build/windows/tovrane-windows-x64.zip"
