#!/usr/bin/env bash
# Builds Qt's base module for 64-bit Windows with MinGW-w64, from Debian's own
# qt6-base source package, once per machine, into a cache folder outside the
# checkout. Prints the folder Qt was installed into (its CMake prefix).
#   build-qt-windows.sh
# TOVRANE_JOBS sets how many compile jobs run at once (default: nproc).
set -euo pipefail
# Only the folder goes to standard output; everything the build says, to
# standard error.
exec 3>&1 1>&2

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tovrane
jobs=${TOVRANE_JOBS:-$(nproc)}

# The same Qt as the host tools Debian installs, which the cross build uses
# instead of building its own moc, rcc and uic.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream_version=${qt_version#*:}
upstream_version=${upstream_version%%+*}

options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    # Qt's own copies, so that nothing but the MinGW runtime is needed beside it.
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
    # The Debian source lacks wintab.h.
    -DFEATURE_tabletevent=OFF
    # The Windows platform plugin of this Qt does not compile without OpenGL.
    -DINPUT_opengl=dynamic
    # Only Core, Gui, Widgets, Network (for its local sockets) and Test, and
    # the plugins the program loads.
    -DFEATURE_schannel=OFF
    -DFEATURE_ssl=OFF
    -DFEATURE_networklistmanager=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_directwrite3=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_ico=OFF
)

# Keyed by Qt's version, the options and the compiler's version.
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n1)
key=$(printf '%s\n' "$qt_version" "${options[@]}" "$compiler" | sha256sum | cut -c1-12)
prefix=$cache/qt-$upstream_version-mingw-w64-x86_64-$key
mkdir -p "$cache"
# Two builds at once, as two checkouts' test runs may start, would share the
# work folder below; the second waits and then finds Qt built.
exec 9>"$cache/build.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
    echo "$prefix" >&3
    exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# A private copy of the machine's own Debian sources with source packages
# turned on, so that the machine's apt configuration stays as it is.
sources=$work/apt/sources.list
: >"$sources"
shopt -s nullglob
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$file" >>"$sources"
done
for file in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$work/apt/$(basename "$file")"
done
apt_options=(
    -o Dir::Etc::SourceList="$sources"
    -o Dir::Etc::SourceParts="$work/apt"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache="$work/apt/cache"
    -o Dir::Cache::pkgcache=
    -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
)
apt-get "${apt_options[@]}" update -qq
(cd "$work/src" && apt-get "${apt_options[@]}" source -qq "qt6-base=$qt_version")
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

start=$(date +%s)
cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${options[@]}"
cmake --build "$work/build" --parallel "$jobs"
cmake --install "$work/build"
echo "Qt for Windows built in $(($(date +%s) - start)) s with $jobs jobs" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix" >&3
