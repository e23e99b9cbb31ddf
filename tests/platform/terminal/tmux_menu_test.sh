#!/bin/sh
# The real program in a detached tmux session of 80 x 25: the menu is drawn (title in place, the
# double frame), a refused key rings the bell, F10 ends with exit code 0 and leaves the terminal
# settings (stty -g) as they were before the program started.
#
# Usage: tmux_menu_test.sh DSKLOG WORKDIR [DSKUTIL]
#   DSKLOG   the program to run
#   WORKDIR  a scratch directory (emptied first); the catalogue and the session live there
#   DSKUTIL  makes the catalogue dsklog.dbf with its "create" subcommand; without it, WORKDIR
#            must already hold one
set -u

[ $# -ge 2 ] || { echo "usage: $0 DSKLOG WORKDIR [DSKUTIL]" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
workdir=$2
dskutil=${3:-}

session=menu
socket=$workdir/tmux.sock

. "$(dirname "$0")/../../support/tmux.sh"

command -v tmux >/dev/null || fail "tmux is not installed"
fresh_workdir "$workdir"
if [ -n "$dskutil" ]; then
    "$dskutil" create dsklog.dbf || fail "dskutil create failed"
fi
[ -f dsklog.dbf ] || fail "no catalogue dsklog.dbf in $workdir"

cat > tmux.conf <<'EOF'
set -g default-terminal screen
set -g status off
set -g bell-action any
set -g monitor-bell on
set -g visual-bell off
EOF

# The pane runs the program between two readings of the terminal's settings; rc.txt last. The
# locale is UTF-8, whatever the test's own, so that the frame is drawn in Unicode.
cat > pane.sh <<EOF
stty -g > before.txt
LC_ALL=C.UTF-8 '$program'
code=\$?
stty -g > after.txt
echo \$code > rc.tmp && mv rc.tmp rc.txt
EOF

t -f tmux.conf new-session -d -s "$session" -x 80 -y 25 "sh pane.sh" || fail "tmux did not start"

wait_for 10 'screen_has "Disklog v1.5"' || fail "the menu did not appear"
[ "$(t display -p -t "$session" '#{window_width}x#{window_height}')" = 80x25 ] || fail "the pane is not 80 x 25"

# Screen line 1: the double frame across the whole width; line 3: the title at column 35
# (the frame, then 33 blanks), which is BIOS row 2, column 34.
frame_line() {
    line=$1
    i=0
    while [ $i -lt 78 ]; do line="$line═"; i=$((i + 1)); done
    echo "$line$2"
}
[ "$(screen_line 1)" = "$(frame_line ╔ ╗)" ] || fail "line 1 is not the double frame"
[ "$(screen_line 25)" = "$(frame_line ╚ ╝)" ] || fail "line 25 is not the frame's bottom"
screen_line 3 | grep -q '^║ \{33\}Disklog v1\.5 ' || fail "the title is not at line 3, column 35"

[ "$(t display -p -t "$session" '#{window_bell_flag}')" = 0 ] || fail "the bell rang before any key"
t send-keys -t "$session" x
wait_for 5 '[ "$(t display -p -t "$session" "#{window_bell_flag}")" = 1 ]' || fail "a refused key did not ring the bell"
screen_has "Disklog v1.5" || fail "the menu went away after a refused key"

t send-keys -t "$session" F10
wait_for 10 '[ -f rc.txt ]' || fail "the program did not end after F10"
[ "$(cat rc.txt)" = 0 ] || fail "exit code $(cat rc.txt) after F10"
[ -s before.txt ] && cmp -s before.txt after.txt || fail "stty -g differs: $(cat before.txt) / $(cat after.txt)"

echo "PASS: menu drawn, bell rung, F10 gave exit code 0 and the terminal back"
exit 0
