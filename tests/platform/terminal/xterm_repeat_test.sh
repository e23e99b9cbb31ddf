#!/bin/sh
# The real program in a real xterm (on a virtual X server): xterm answers the program's question
# that it repeats a UTF-8 glyph, the program then sends runs of double lines as one glyph and its
# repeat, and every screen of a round (the menu, a message box opened and closed, two pages of the
# listing and a box over it), as xterm prints it, has the text that tmux shows for the same round,
# where tmux repeats only ASCII bytes and no glyph is repeated.
#
# Usage: xterm_repeat_test.sh DSKLOG DSKUTIL WORKDIR
set -u

[ $# -eq 3 ] || { echo "usage: $0 DSKLOG DSKUTIL WORKDIR" >&2; exit 2; }
program=$1
dskutil=$2
workdir=$3
session=xterm
socket=
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../../support/tmux.sh"
need_tools xterm Xvfb tmux python3 mkfs.fat mcopy
fresh_workdir "$workdir"
export MTOOLS_SKIP_CHECK=1
. "$here/tmux_rounds.sh"
make_catalogue

xvfb=
trap 'cleanup; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3> display 2>/dev/null &
xvfb=$!
wait_for 10 '[ -s display ]' || fail "Xvfb did not start"

# The screens in tmux, as text, with the line-drawing set's letters as the glyphs it draws.
round "" C.UTF-8 tmux.screens tmux.bytes
set_as_glyphs tmux.screens | grep -v '^== ' | LC_ALL=C sed 's/\x1b\[[0-9;]*m//g; s/ *$//' > tmux.text

DISPLAY=:$(cat display) LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 60 xterm -u8 -geometry 80x25 \
    -xrm "XTerm*printerCommand: cat >> '$workdir/printed'" -xrm 'XTerm*printAttributes: 0' \
    -xrm 'XTerm*printerNewLine: true' \
    -e python3 "$here/xterm_relay.py" "$workdir/printed" "$workdir/answers" "$workdir/xterm.bytes" ",F9,Space,F6,F1,Space" \
    env -i TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$workdir" "$program" 2>/dev/null ||
    fail "xterm failed"
LC_ALL=C grep -q "$(printf '\033')\[25;3R" answers || fail "xterm did not answer that it repeats a glyph: $(od -c answers | head -3)"
LC_ALL=C grep -q "$(printf '\342\225\220\033')\[[0-9][0-9]b" xterm.bytes || fail "no double line repeated on xterm"
LC_ALL=C grep -q "$(printf '\342\225\220\033')\[[0-9][0-9]b" tmux.bytes && fail "a double line repeated on tmux"
LC_ALL=C sed 's/ *$//' printed > xterm.text
cmp -s xterm.text tmux.text || fail "xterm and tmux show different screens: $(diff xterm.text tmux.text | head -6)"
echo "PASS: xterm repeats the double lines and shows the screens tmux shows"
exit 0
