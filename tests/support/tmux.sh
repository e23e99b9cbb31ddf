# The harness of every test that runs the real programs in tmux (the journeys and the tmux tests),
# sourced by POSIX sh and bash alike. The caller sets `session`, and `socket` once it starts a
# server; `journey`, when set, names the test in its failure messages. The private tmux server is
# killed on every way out; everything waits by polling with a timeout, never by a bare sleep.
socket=${socket:-}

t() { tmux -u -S "$socket" "$@"; }

cleanup() {
    [ -n "$socket" ] && [ -S "$socket" ] && tmux -S "$socket" kill-server >/dev/null 2>&1
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL${journey:+ [$journey]}: $*" >&2
    if [ -n "$socket" ] && [ -S "$socket" ]; then
        echo "--- screen ---" >&2
        t capture-pane -p -t "$session" >&2 2>/dev/null
        echo "--------------" >&2
    fi
    exit 1
}

# Fails unless every tool named is on the PATH.
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# Empties the scratch directory $1 and enters it.
fresh_workdir() {
    rm -rf "$1" && mkdir -p "$1" && cd "$1" || fail "cannot make $1"
}

# The pane as plain text, wrapped lines joined.
screen() { t capture-pane -p -J -t "$session" 2>/dev/null; }
# The pane with its attributes and character sets as escape sequences.
screen_escaped() { t capture-pane -p -e -t "$session" 2>/dev/null; }
# Line N (from 1) of the visible pane.
screen_line() { t capture-pane -p -t "$session" 2>/dev/null | sed -n "$1p"; }
screen_has() { screen | grep -q -F -- "$1"; }

# Polls the shell command $2 every 0.05 s for up to $1 seconds.
wait_for() {
    tries=$(($1 * 20))
    while [ "$tries" -gt 0 ]; do
        if eval "$2"; then return 0; fi
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}

# wait_screen TEXT [SECONDS [MESSAGE]]: until the pane shows TEXT; wait_gone: until it does not.
wait_screen() {
    WANTED=$1
    wait_for "${2:-10}" 'screen_has "$WANTED"' || fail "${3:-"\"$1\" did not appear"}"
}
wait_gone() {
    WANTED=$1
    wait_for "${2:-10}" '! screen_has "$WANTED"' || fail "${3:-"\"$1\" did not go away"}"
}

# Presses keys by tmux's names (F1, Enter, Escape, Space) or as text (-l).
keys() { t send-keys -t "$session" "$@"; }
