#!/usr/bin/env bash
# From the shell: with the terminal shrunk below 80 x 25 the notice stands, and F3, a catalogued
# label and Enter typed then are refused with the bell; grown back, the disk is still catalogued.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
mkfs.fat -C -n KEEPME keep.img 1440 >/dev/null || fail "mkfs.fat failed"
add_file keep.img KEEP.TXT 10 "1990-01-01 10:00:00"
shell_ok "dskutil create dsklog.dbf"
type_line "dsklog --drive=A:keep.img"
wait_menu
keys F1 F5
wait_screen "KEEPME     -" 10 "F1 did not catalogue the disk"
keys Space
wait_gone "Disk Labels in Catalog:"

bell_flag() { t display -p -t "$session" '#{window_bell_flag}'; }
[ "$(bell_flag)" = 0 ] || fail "the bell rang before the notice"
t resize-window -t "$session" -x 70 -y 20
wait_screen "dsklog needs a terminal of 80 x 25; this one is 70 x 20"
keys F3 KEEPME Enter
wait_for 10 '[ "$(bell_flag)" = 1 ]' || fail "keys under the notice did not ring the bell"
t resize-window -t "$session" -x 80 -y 25
wait_menu
screen_has "Label name:" && fail "F3 typed under the notice opened its prompt"
keys F5
wait_screen "KEEPME     -" 10 "the disk is gone from the catalogue after keys typed under the notice"
keys Space
wait_menu
leave_with_f10
pass "F3, a label and Enter under the notice were refused; the disk stayed catalogued"
