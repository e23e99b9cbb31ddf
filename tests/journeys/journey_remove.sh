#!/usr/bin/env bash
# From the shell: two floppies catalogued, F3 with a label that is not catalogued says so, F3
# with a catalogued one removes that disk and leaves the other, as F5 and F6 show.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
mkfs.fat -C -n FIRST first.img 1440 >/dev/null && mkfs.fat -C -n SECOND second.img 1440 >/dev/null ||
    fail "mkfs.fat failed"
add_file first.img ONE.TXT 1 "1990-01-01 10:00:00"
add_file second.img TWO.TXT 2 "1990-01-01 10:00:00"
cp first.img drive-a.img
shell_ok "dskutil create dsklog.dbf"
save_stty stty.before
type_line "dsklog --drive=A:drive-a.img"
wait_menu

# F1 on both floppies, one after the other; F5 shows when both are in.
keys F1 F5
wait_screen "FIRST      -   "
keys Space
wait_gone "Disk Labels in Catalog:"
cp second.img drive-a.img
keys F1 F5
wait_screen "FIRST      -   SECOND     -   " 10 "F5 does not show both disks"
keys Space
wait_gone "Disk Labels in Catalog:"

# remove LABEL: F3, the label typed, Enter.
remove() {
    keys F3
    wait_screen "Label name: "
    keys -l "$1"
    keys Enter
}
remove third
wait_screen "Disk is not in catalog"
keys Space
wait_gone "Disk is not in catalog"

remove first
keys F5
wait_screen "Disk Labels in Catalog:"
[ "$(screen_line 4 | sed 's/ *║$//')" = "║SECOND     -" ] || fail "F3 did not remove FIRST alone: $(screen_line 4)"
keys Space
wait_gone "Disk Labels in Catalog:"
keys F6
wait_screen "List files by:"
keys F1
wait_screen "Press any key to continue.."
screen_has "TWO      TXT SECOND" || fail "the other disk's entry went too"
screen_has "ONE      TXT" && fail "an entry of the removed disk is still listed"
keys Enter
wait_gone "Sorted by:"
leave_with_f10
same_stty stty.before
pass "F3 of an unknown label says so; F3 of FIRST removes it and keeps SECOND"
