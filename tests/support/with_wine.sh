#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Wine prefix named by WINEPREFIX,
# with the Qt for Windows and the compiler's runtime libraries on its path:
#   with_wine.sh PROGRAM.exe [ARGUMENTS...]
#   with_wine.sh --new-prefix     makes WINEPREFIX afresh, for a test run
#   with_wine.sh --remove-prefix  stops its Wine and removes it
# The program's exit status is passed on. With TOVRANE_QT_TEST set, the
# program is a Qt test, whose log is shown.
set -euo pipefail

: "${WINEPREFIX:?names the Wine prefix to run in}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Debian's wine64 package installs the loader outside PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [[ ${1:-} == --new-prefix ]]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # A prefix made with the machine's own display could open windows there.
    log=$(mktemp)
    DISPLAY= "$wine" wineboot --init >"$log" 2>&1 ||
        { cat "$log" >&2; rm -f "$log"; echo "$0: wineboot could not make $WINEPREFIX" >&2; exit 1; }
    # The window's text is set in Times New Roman, which Wine does not ship.
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' \
        /d 'Liberation Serif' /f >"$log" 2>&1 ||
        { cat "$log" >&2; rm -f "$log"; echo "$0: the font replacement could not be set" >&2; exit 1; }
    rm -f "$log"
    # Qt's off-screen platform reads fonts from one folder (QT_QPA_FONTDIR)
    # and falls back on the first it finds: only Liberation Serif, then.
    mkdir "$WINEPREFIX/qt-fonts"
    ln -s /usr/share/fonts/truetype/liberation/LiberationSerif-*.ttf "$WINEPREFIX/qt-fonts/"
    "$wineserver" -w
    exit 0
fi

if [[ ${1:-} == --remove-prefix ]]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    exit 0
fi

((${#@})) || { echo "usage: $0 PROGRAM.exe [ARGUMENTS...] | --new-prefix | --remove-prefix" >&2; exit 2; }
# TOVRANE_WINDOWS_PATH: the folders of the Qt and runtime libraries, Unix paths.
windows_path=
IFS=: read -r -a folders <<<"${TOVRANE_WINDOWS_PATH:-}"
for folder in "${folders[@]}"; do
    windows_path+="Z:${folder//\//\\};"
done
export WINEPATH="$windows_path${WINEPATH:-}"
# Wine keeps the Unix QT_ variables from Windows programs, and hands on
# WINEQT_ ones under their QT_ names.
for name in $(compgen -e); do
    [[ $name != QT_* ]] || export "WINE$name=${!name}"
done

if [[ -z ${TOVRANE_QT_TEST:-} ]]; then
    exec "$wine" "$@"
fi
# A Qt test without a console logs to the debugger only; its log goes to a
# file instead, shown once it ends. What Wine says goes to a file too: the
# Wine processes the test starts, which outlive it while other tests use the
# prefix, would hold the test runner's pipe open, and the test would last as
# long as they do.
log=$(mktemp "${TMPDIR:-/tmp}/qt-test-log.XXXXXX")
output=$(mktemp "${TMPDIR:-/tmp}/wine-output.XXXXXX")
trap 'rm -f "$log" "$output"' EXIT
status=0
"$wine" "$@" -o "Z:${log//\//\\},txt" >"$output" 2>&1 || status=$?
cat "$output" "$log"
exit "$status"
