# The harness of the tmux tests of the real program, sourced after `session` and `socket` are set:
# a private tmux server that is killed on every way out, screen reads, polling and failing.

fail() {
    echo "FAIL: $*" >&2
    if [ -S "$socket" ]; then
        echo "--- screen ---" >&2
        tmux -u -S "$socket" capture-pane -p -t "$session" >&2 2>/dev/null
    fi
    exit 1
}
cleanup() {
    [ -S "$socket" ] && tmux -S "$socket" kill-server >/dev/null 2>&1
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

t() { tmux -u -S "$socket" "$@"; }
screen() { t capture-pane -p -t "$session"; }
screen_has() { screen 2>/dev/null | grep -q -F -- "$1"; }

# Polls `condition` (a shell command) every 0.1 s for up to `seconds`.
wait_for() {
    tries=$(($1 * 10))
    while [ "$tries" -gt 0 ]; do
        if eval "$2"; then return 0; fi
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
