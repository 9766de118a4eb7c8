#!/usr/bin/env bash
# Under Wine: a running copy is killed and Windows restarts (the Wine server
# ends with everything it ran); the next start, whatever process number it
# is given, takes the lock at once.
#   check_lock_after_restart.sh INSTANCE_HOLDER.exe
# It runs in a Wine prefix of its own, since it ends the Wine server.
set -euo pipefail

holder=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly wait_limit_s=60
work=$(mktemp -d "${TMPDIR:-/tmp}/lock-after-restart.XXXXXX")
wine=$here/../support/with_wine.sh
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$work/wine-prefix
holder_pid=
stop() {
    [[ -z $holder_pid ]] || kill -9 "$holder_pid" 2>/dev/null || true
    "$wine" --remove-prefix
    rm -rf "$work"
}
trap stop EXIT

source "$here/../support/polling.sh"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

"$wine" --new-prefix
mkdir "$work/list"
folder=$(windows_path "$work/list")
end=$(windows_path "$work/end")

start_holder() { # LOG
    "$wine" "$holder" "$folder" answer "$end" >"$1" 2>&1 &
    holder_pid=$!
    poll grep -q . "$1" || fail "the copy said nothing"
}

start_holder "$work/first.log"
[[ $(head -n1 "$work/first.log") == First* ]] || fail "the first copy: $(cat "$work/first.log")"
kill -9 "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=
"$wineserver" -k
"$wineserver" -w

start_holder "$work/second.log"
[[ $(head -n1 "$work/second.log") == First* ]] ||
    fail "the start after the restart: $(cat "$work/second.log")"
touch "$work/end"
wait "$holder_pid" || fail "the copy did not end normally"
holder_pid=
echo "Lock after a restart check passed"
