#!/usr/bin/env bash
# The Windows program as a user gets it: builds the portable ZIP, checks that
# it holds the program, the Qt libraries and plugins and the compiler's
# runtime, stripped, and needs nothing else but Windows' own libraries; then
# unpacks it into a fresh folder and runs it under Wine on the X display with
# the real Windows platform plugin, adds a link by keyboard, closes the
# window as its close box does and reads the link file byte for byte; then
# once more, ending the Wine session instead of closing the window; and once
# more on a file in UTF-8 without the byte-order mark.
#   check_windows_zip.sh BUILD_DIR   (with DISPLAY set, see with_x_server.sh)
# It runs in a Wine prefix of its own, whose desktop is the X display's: a
# prefix whose first program ran off screen keeps a desktop without one.
# TOVRANE_SCREENSHOT: where to keep a picture of the window, if set.
# TOVRANE_FAILURE_SCREENSHOT: see window_closing.sh.
set -euo pipefail

build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly wait_limit_s=60
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-zip-check.XXXXXX")
program_pid=
wine=$here/../support/with_wine.sh
export WINEPREFIX=$work/wine-prefix
stop() {
    [[ -z $program_pid ]] || kill "$program_pid" 2>/dev/null || true
    "$wine" --remove-prefix
    rm -rf "$work"
}
trap stop EXIT

source "$here/../support/polling.sh"
source "$here/../support/window_closing.sh"

"$wine" --new-prefix
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
zip=$work/packages/tovrane-windows-x64.zip
[[ -f $zip ]] || fail "no tovrane-windows-x64.zip; made: $(ls "$work/packages")"

mkdir "$work/unpacked"
cmake -E chdir "$work/unpacked" cmake -E tar xf "$zip"
folder=$work/unpacked/tovrane-windows-x64
[[ -d $folder ]] || fail "the archive has no tovrane-windows-x64 folder"
contents=$(cd "$folder" && find . -type f | sort)
expected=$(sort <<'EOF'
./README.md
./docs/screenshot.png
./tovrane.exe
./Qt6Core.dll
./Qt6Gui.dll
./Qt6Network.dll
./Qt6Widgets.dll
./libgcc_s_seh-1.dll
./libstdc++-6.dll
./libwinpthread-1.dll
./platforms/qwindows.dll
./styles/qwindowsvistastyle.dll
EOF
)
[[ $contents == "$expected" ]] || fail "archive holds:"$'\n'"$contents"

# Stripped: no symbol table, no debug sections. Every library a file loads
# is in the folder or is one of Windows' own (those of a fresh Wine prefix).
system32=$WINEPREFIX/drive_c/windows/system32
for binary in "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll; do
    name=${binary#"$folder"/}
    headers=$(x86_64-w64-mingw32-objdump -h -p "$binary")
    grep -q '\.debug_' <<<"$headers" && fail "$name has debug sections"
    x86_64-w64-mingw32-nm "$binary" 2>&1 | grep -q 'no symbols' || fail "$name is not stripped"
    while read -r library; do
        # api-ms-win-*: names of Windows' own API sets, no files of their own.
        [[ -f $folder/$library || -f $system32/${library,,} || ${library,,} == api-ms-win-* ]] ||
            fail "$name needs $library, which is neither in the archive nor Windows' own"
    done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
done

# The program's icon: 16, 32, 48 and 256 pixels. Its group resource is a
# 6-byte header, then 14 bytes per image, the width first (0 for 256).
mapfile -t group < <(wrestool -x --raw -t 14 "$folder/tovrane.exe" | od -An -v -tu1 | xargs -n1)
sizes=
for ((entry = 6; entry < ${#group[@]}; entry += 14)); do
    width=${group[entry]}
    sizes+=" $((width == 0 ? 256 : width))"
done
sizes=$(xargs -n1 <<<"$sizes" | sort -n | xargs)
[[ $sizes == "16 32 48 256" ]] || fail "icon sizes: $sizes"

# A link saved earlier in code page 1252, whose é must come back as it was.
printf '1\r\n1,"Caf\xe9","https://example.com/caf\xe9"\r\n' >"$folder/Tovrane.txt"

window_id() {
    window=$(wmctrl -l | awk '/Tovrane by, Orsovin/ { print $1; exit }')
    [[ -n $window ]]
}
# The window manager marks the window active before Wine takes the input
# focus for it, and keys pressed in between are lost.
window_active() {
    [[ $(printf '0x%08x' "$(xdotool getactivewindow 2>/dev/null || echo 0)") == "$window" &&
        $(printf '0x%08x' "$(xdotool getwindowfocus 2>/dev/null || echo 0)") == "$window" ]]
}

# The archive's own libraries and plugins only: no path to the build's Qt.
# Started from another folder: the link file is the one beside the program.
mkdir "$work/elsewhere"
launch_program() {
    (cd "$work/elsewhere" &&
        exec env -u QT_QPA_PLATFORM -u QT_QPA_FONTDIR -u TOVRANE_WINDOWS_PATH LC_ALL=en_US.UTF-8 \
            "$wine" "$folder/tovrane.exe") >"$work/program.log" 2>&1 &
    program_pid=$!
}
start_program() {
    launch_program
    poll window_id || { cat "$work/program.log" >&2; fail "no window appeared"; }
    wmctrl -i -a "$window"
    poll window_active || fail "the window did not take the focus"
}

start_program
if [[ -n ${TOVRANE_SCREENSHOT:-} ]]; then
    # Time for the window to finish painting.
    sleep 1
    import -window "$window" -frame "$TOVRANE_SCREENSHOT" 2>/dev/null ||
        import -window root "$TOVRANE_SCREENSHOT"
fi

# The focus starts on About; Tab goes to the name box, then the URL box,
# where Enter adds the pair.
add_link_and_close() {
    xdotool key Tab
    xdotool type --delay 20 'Debian'
    xdotool key Tab
    xdotool type --delay 20 'https://www.debian.org/'
    xdotool key Return
    # The close request comes after the keys in the window's own event queue.
    close_window_for_a_clean_end
}
add_link_and_close

printf '2\r\n1,"Caf\xe9","https://example.com/caf\xe9"\r\n2,"Debian","https://www.debian.org/"\r\n' |
    cmp - "$folder/Tovrane.txt" ||
    { od -c "$folder/Tovrane.txt" >&2; fail "Tovrane.txt beside the program"; }
[[ -z $(ls -A "$work/elsewhere") ]] || fail "files left in the working folder: $(ls -A "$work/elsewhere")"

# The end of the Windows session is a close too: Windows asks every window
# whether the session may end, then ends the programs itself. The file is
# given bare line ends, which only a save turns into CR LF.
printf '3\n1,"Caf\xe9","https://example.com/caf\xe9"\n2,"Debian","https://www.debian.org/"\n3,"Kernel","https://kernel.org/"\n' >"$folder/Tovrane.txt"
start_program
"$wine" wineboot --end-session
poll program_ended || still_running "the program did not end with the session"
wait "$program_pid" || true
program_pid=
printf '3\r\n1,"Caf\xe9","https://example.com/caf\xe9"\r\n2,"Debian","https://www.debian.org/"\r\n3,"Kernel","https://kernel.org/"\r\n' |
    cmp - "$folder/Tovrane.txt" ||
    { od -c "$folder/Tovrane.txt" >&2; fail "Tovrane.txt after the session ended"; }
[[ ! -e $folder/Tovrane.lock ]] || fail "the lock was left after the session ended"

# UTF-8 without a byte-order mark, as Notepad saves: read as UTF-8, with no
# message in the way of the keys, and saved in code page 1252, which holds
# every character.
printf '1\r\n1,"caf\xc3\xa9 M\xc3\xbcller","https://example.com/"\r\n' >"$folder/Tovrane.txt"
start_program
add_link_and_close
printf '2\r\n1,"caf\xe9 M\xfcller","https://example.com/"\r\n2,"Debian","https://www.debian.org/"\r\n' |
    cmp - "$folder/Tovrane.txt" ||
    { od -c "$folder/Tovrane.txt" >&2; fail "Tovrane.txt read from UTF-8 without the mark"; }

# Killed after an Add, the program leaves its journal. The next start makes
# the change again and says so, and its close saves it; with the journal's
# last byte damaged, the journal is kept aside instead and the file stays.
one_link='1\r\n1,"Caf\xe9","https://example.com/caf\xe9"\r\n'
journal=$folder/Tovrane.txt.journal
# The opening line and the first record take 59 bytes.
journal_holds_a_change() { (($(stat -c %s "$journal" 2>/dev/null || echo 0) > 59)); }
message_id() {
    message=$(wmctrl -l | awk '/Tovrane by, Orsovin$/ { print $1; exit }')
    [[ -n $message ]]
}
message_gone() { ! message_id; }
add_link_and_kill() {
    printf "$one_link" >"$folder/Tovrane.txt"
    start_program
    xdotool key Tab
    xdotool type --delay 20 'Debian'
    xdotool key Tab
    xdotool type --delay 20 'https://www.debian.org/'
    xdotool key Return
    poll journal_holds_a_change || fail "the Add left no journal"
    kill -KILL "$program_pid"
    wait "$program_pid" || true
    program_pid=
    "$wine" wineserver -w 2>/dev/null || true
}
# The message comes up over the window and holds the focus.
main_window_id() {
    window=$(wmctrl -l | awk '/Tovrane by, Orsovin $/ { print $1; exit }')
    [[ -n $window ]]
}
message_active() {
    [[ $(printf '0x%08x' "$(xdotool getactivewindow 2>/dev/null || echo 0)") == "$message" ]]
}
answer_the_message_and_close() {
    launch_program
    poll message_id || { cat "$work/program.log" >&2; fail "no message at the start after a crash"; }
    poll main_window_id || fail "no window under the message"
    wmctrl -i -a "$message"
    poll message_active || fail "the message did not take the focus"
    xdotool key Return
    poll message_gone || fail "the message stayed"
    close_window_for_a_clean_end
}
add_link_and_kill
answer_the_message_and_close
printf '2\r\n1,"Caf\xe9","https://example.com/caf\xe9"\r\n2,"Debian","https://www.debian.org/"\r\n' |
    cmp - "$folder/Tovrane.txt" ||
    { od -c "$folder/Tovrane.txt" >&2; fail "Tovrane.txt after a crash"; }
[[ ! -e $journal ]] || fail "the journal was left after the save"

add_link_and_kill
size=$(stat -c %s "$journal")
printf '\x5a' | dd of="$journal" bs=1 seek=$((size - 1)) conv=notrunc status=none
cp "$journal" "$work/damaged-journal"
answer_the_message_and_close
printf "$one_link" | cmp - "$folder/Tovrane.txt" ||
    { od -c "$folder/Tovrane.txt" >&2; fail "Tovrane.txt after a damaged journal"; }
cmp "$work/damaged-journal" "$journal.bak" || fail "the damaged journal was not kept as it was"
[[ ! -e $journal ]] || fail "a journal was left after the save"

echo "Windows archive check passed"
