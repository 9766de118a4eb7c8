# Sourced by the test scripts, once they have set wait_limit_s.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command every tenth of a second until it succeeds, or fails once
# wait_limit_s seconds have passed.
poll() {
    local deadline=$((SECONDS + wait_limit_s))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
