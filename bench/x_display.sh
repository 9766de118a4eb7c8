# Sourced by the whole-process benchmarks once they have made pids, the
# processes their clean-up stops, and work, a folder for the logs.

# Starts an X server on a display nobody else uses, and a light window
# manager on it, and exports DISPLAY.
start_x_display() {
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 20 -u "$display_fd" display_number
    export DISPLAY=":$display_number"
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "the window manager did not start" >&2
    exit 1
}
