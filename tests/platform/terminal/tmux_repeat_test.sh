#!/bin/sh
# The real program in tmux on a terminal whose terminfo has the repeat (rep), and on the same
# terminal described without it: every screen of a short round (the menu, a message box opened
# and closed, two pages of the listing) is the same, glyph by glyph and attribute by attribute
# (a line drawn through the line-drawing set or as UTF-8 alike), in a UTF-8 locale and in the C
# locale (the line-drawing set); the bytes of the first hold repeats,
# those of the second none. In a UTF-8 locale the single lines go through the terminal's
# line-drawing set where terminfo does not say (U8) that the terminal ignores it there: on
# xterm-256color in colour and in --mono and on vt100, the screens are those of the same terminal
# described with U8 (UTF-8 alone) once the set's letters are read as the glyphs it draws.
#
# Usage: tmux_repeat_test.sh DSKLOG DSKUTIL WORKDIR
set -u

[ $# -eq 3 ] || { echo "usage: $0 DSKLOG DSKUTIL WORKDIR" >&2; exit 2; }
program=$1
dskutil=$2
workdir=$3
session=repeat
socket=

. "$(dirname "$0")/../../support/tmux.sh"

need_tools tmux tic infocmp mkfs.fat mcopy
fresh_workdir "$workdir"
export MTOOLS_SKIP_CHECK=1

. "$(dirname "$0")/tmux_rounds.sh"
make_catalogue

# xterm-256color as it is, and a copy of it without rep under the same name.
entry_copy xterm-256color "$workdir/norep" rep
TERMINFO=$workdir/norep infocmp -1 -x xterm-256color | grep -q 'rep=' && fail "the copy still has rep"

for locale in C.UTF-8 C; do
    round "" $locale with.screens with.bytes
    round "$workdir/norep" $locale without.screens without.bytes
    # A line may go through the set with one and as UTF-8 with the other: the same glyph.
    set_as_glyphs with.screens > with_read.screens
    set_as_glyphs without.screens > without_read.screens
    cmp -s with_read.screens without_read.screens ||
        fail "the screens differ with and without rep ($locale): $(diff with_read.screens without_read.screens | head -4)"
    LC_ALL=C grep -q "$(printf '\033')\[[0-9]*b" with.bytes || fail "no repeat sent to a terminal that has rep ($locale)"
    LC_ALL=C grep -q "$(printf '\033')\[[0-9]*b" without.bytes && fail "a repeat sent to a terminal without rep ($locale)"
done

so=$(printf '\016')
for case in "xterm-256color" "xterm-256color --mono" "vt100"; do
    term=${case%% *}
    options=${case#"$term"}
    entry_copy "$term" "$workdir/u8" U8 "U8#1,"
    TERMINFO=$workdir/u8 infocmp -1 -x "$term" | grep -q 'U8#1' || fail "the copy of $term has no U8"
    round "" C.UTF-8 set.screens set.bytes
    round "$workdir/u8" C.UTF-8 utf8.screens utf8.bytes
    grep -q "$so" set.screens || fail "no cell of the line-drawing set on $case in UTF-8"
    set_as_glyphs set.screens > set_read.screens
    cmp -s set_read.screens utf8.screens ||
        fail "the screens differ through the line-drawing set and in UTF-8 alone ($case): $(diff set_read.screens utf8.screens | head -4)"
    LC_ALL=C grep -q "$so\|$(printf '\033')(0" utf8.bytes && fail "the line-drawing set entered on $case described with U8"
done
socket=
echo "PASS: the same screens with and without rep, in UTF-8 and in the line-drawing set, and with the single lines through the set in UTF-8; repeats only where rep is"
exit 0
