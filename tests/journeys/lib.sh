# The journeys' harness, sourced by each journey script. A journey types into an interactive
# bash in a detached tmux session of 80 x 25, as a user would: it starts the installed programs
# from the shell prompt, presses keys, reads the screen, and ends at the shell prompt again.
#
# A journey script is run as: JOURNEY.sh PREFIX WORKDIR
#   PREFIX   where dsklog was installed (PREFIX/bin, PREFIX/share/...)
#   WORKDIR  a scratch directory, emptied first; the shell starts there
#
# Everything waits by polling with a timeout, never by a bare sleep; the tmux server is killed on
# every way out.
set -u
# The harness reads the screen as UTF-8 whatever the caller's locale; the shell in the pane gets
# the locale that each journey asks for.
export LC_ALL=C.UTF-8

[ $# -eq 2 ] || { echo "usage: $0 PREFIX WORKDIR" >&2; exit 2; }
prefix=$(cd "$1" && pwd) || exit 2
workdir=$2
journey=$(basename "$0" .sh)
here=$(cd "$(dirname "$0")" && pwd)
socket=
sessions=0
session=journey
PROMPT_TEXT='journey$'
PROMPT_RE='journey\$'
LAST_RC=

# Every tool the journeys use, found once: a journey that cannot run says so and fails.
for tool in tmux mkfs.fat mcopy mlabel mattrib sqlite3 stty; do
    PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
[ -x "$prefix/bin/dsklog" ] && [ -x "$prefix/bin/dskutil" ] || { echo "FAIL: no dsklog in $prefix/bin" >&2; exit 1; }

. "$here/../support/tmux.sh"
fresh_workdir "$workdir"

pass() {
    echo "PASS [$journey]: $*"
    exit 0
}

# The prompt lines in the pane's history: each command adds one when it has ended. Lines are
# taken as the terminal shows them, not joined: a prompt after a line that filled all 80 columns
# still starts a line of its own.
prompts() { t capture-pane -p -S - -t "$session" 2>/dev/null | grep "^\[[0-9]*\] $PROMPT_RE"; }
prompt_count() { prompts | wc -l; }

# Starts the shell in WORKDIR: start_shell [TERM [LANG]], in a tmux server of its own (the one
# before it is ended). The shell sees only PREFIX/bin and the system's programs; its prompt shows
# the last exit status as "[N] journey$".
start_shell() {
    term=${1:-xterm-256color}
    lang=${2:-C.UTF-8}
    cleanup
    sessions=$((sessions + 1))
    socket=$workdir/tmux-$sessions.sock
    cd "$workdir" || fail "cannot enter $workdir"
    cat > tmux.conf <<EOF
set -g default-terminal $term
set -g status off
set -g history-limit 5000
set -g bell-action any
set -g monitor-bell on
set -g visual-bell off
EOF
    cat > shell.sh <<EOF
exec env -i HOME='$workdir' PATH='$prefix/bin:/usr/bin:/bin:/usr/sbin:/sbin' TERM='$term' \
    LANG='$lang' LC_ALL='$lang' TZ=UTC MTOOLS_SKIP_CHECK=1 \
    PS1='[\$?] $PROMPT_TEXT ' bash --norc --noprofile -i
EOF
    t -f tmux.conf new-session -d -s "$session" -x 80 -y 25 "sh shell.sh" || fail "tmux did not start"
    wait_for 10 '[ "$(prompt_count)" -ge 1 ]' || fail "no shell prompt"
}

# Types a command line at the prompt and presses Enter; returns once it has been sent.
type_line() {
    PROMPTS_BEFORE=$(prompt_count)
    t send-keys -t "$session" -l -- "$1"
    t send-keys -t "$session" Enter
}

# Waits (up to $1 seconds, default 20) for the next prompt and puts the exit status it shows
# into LAST_RC.
wait_prompt() {
    wait_for "${1:-20}" '[ "$(prompt_count)" -gt "$PROMPTS_BEFORE" ]' || fail "the shell prompt did not come back"
    LAST_RC=$(prompts | tail -1 | sed 's/^\[\([0-9]*\)\].*/\1/')
}

# Runs a command line in the shell to its end and checks its exit status (default 0).
shell_ok() {
    type_line "$1"
    wait_prompt
    [ "$LAST_RC" = "${2:-0}" ] || fail "'$1' gave exit status $LAST_RC"
}

# The program's process: the one child of the pane's shell.
program_pid() {
    shell_pid=$(t display -p -t "$session" '#{pane_pid}')
    ps -o pid= --ppid "$shell_pid" | tr -d ' ' | head -1
}

# save_stty NAME: the terminal's settings as the shell gives them to a program (stty -g), kept
# in WORKDIR/NAME; same_stty NAME: they are the same now.
save_stty() { shell_ok "stty -g > '$workdir/$1'"; }
same_stty() {
    save_stty stty.after
    [ -s "$workdir/$1" ] && cmp -s "$workdir/$1" "$workdir/stty.after" ||
        fail "the terminal settings changed: $(cat "$workdir/$1") / $(cat "$workdir/stty.after")"
}

# dsklog is showing its menu.
wait_menu() { wait_screen "Add New Disk - F1" "${1:-10}" "the menu is not shown"; }

# Leaves dsklog with F10 and checks that the shell prompt comes back with exit status 0.
leave_with_f10() {
    keys F10
    wait_prompt
    [ "$LAST_RC" = 0 ] || fail "exit status $LAST_RC after F10"
}
