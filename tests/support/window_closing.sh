# Sourced by the scripts that run the program on an X display, after
# polling.sh, once they have set program_pid and window, with what the
# program prints going to $work/program.log.
# TOVRANE_FAILURE_SCREENSHOT: where to keep a picture of the screen, if set,
# when the program does not end.

program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# What a program that should have ended shows: its windows and what it printed.
still_running() {
    echo "windows on the display:" >&2
    wmctrl -l >&2 || true
    if [[ -n ${TOVRANE_FAILURE_SCREENSHOT:-} ]]; then
        import -window root "$TOVRANE_FAILURE_SCREENSHOT" 2>/dev/null || true
    fi
    cat "$work/program.log" >&2
    fail "$1"
}

# Closes the window as its close box does: the program must end, with status 0.
close_window_for_a_clean_end() {
    wmctrl -i -c "$window"
    poll program_ended || still_running "the program did not end after its window was closed"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    ((status == 0)) || { cat "$work/program.log" >&2; fail "the program ended with status $status"; }
}
