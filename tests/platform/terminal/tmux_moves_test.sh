#!/bin/sh
# The real program in tmux on the terminals of the table below, each as terminfo has it and as a
# copy without its short motions (no line feed, forward, column, row or repeat: every move a full
# cursor address): every screen of a short round (the menu, a message box opened and closed, two
# pages of the listing and a box over it) is the same, glyph by glyph and attribute by attribute.
# With the short motions a frame's last column goes down by line feeds alone, the cursor staying
# on that column after each character (autowrap off).
#
# Usage: tmux_moves_test.sh DSKLOG DSKUTIL WORKDIR
set -u

[ $# -eq 3 ] || { echo "usage: $0 DSKLOG DSKUTIL WORKDIR" >&2; exit 2; }
program=$1
dskutil=$2
workdir=$3
session=moves
socket=
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../../support/tmux.sh"

need_tools tmux tic infocmp mkfs.fat mcopy
fresh_workdir "$workdir"
export MTOOLS_SKIP_CHECK=1

. "$here/tmux_rounds.sh"
make_catalogue

# One case of the table, in a folder of its own: TERM, locale, options.
check_case() {
    term=$1
    options=${3:-}
    case="$*"
    mkdir -p "$workdir/$4" && cd "$workdir/$4" && cp ../dsklog.dbf . || fail "cannot make $workdir/$4"
    entry_copy "$term" "$PWD/plain" 'cud1|cuf|cuf1|hpa|vpa|rep'
    round "" "$2" short.screens short.bytes
    round "$PWD/plain" "$2" plain.screens plain.bytes
    set_as_glyphs short.screens > short_read.screens
    set_as_glyphs plain.screens > plain_read.screens
    cmp -s short_read.screens plain_read.screens ||
        fail "the screens differ with the short motions and without ($case): $(diff short_read.screens plain_read.screens | head -4)"
    [ "$(wc -l < plain.bytes)" -eq 0 ] || fail "a line feed sent to the copy without cud1 ($case)"
    # A side of the frame in the last column: its lines (in the set or not), each alone between line feeds.
    LC_ALL=C tr -d '\016\017' < short.bytes | LC_ALL=C grep -q -x -e 'x' -e '║' -e '│' -e "$(printf '\033')(0x" ||
        fail "no column sent down by line feeds ($case)"
}

# The cases side by side, each in its own tmux server.
pids=
n=0
while read -r term locale options; do
    n=$((n + 1))
    ( trap cleanup EXIT; check_case "$term" "$locale" "$options" "case$n" ) &
    pids="$pids $!"
done <<'CASES'
xterm-256color C.UTF-8
xterm-256color C.UTF-8 --mono
xterm-256color C
tmux-256color C.UTF-8
screen C
linux C.UTF-8 --mono
vt100 C.UTF-8
CASES
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
[ $failed -eq 0 ] || exit 1
echo "PASS: the same screens with the short motions and with cursor addresses alone, on every terminal of the table"
exit 0
