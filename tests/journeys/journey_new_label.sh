#!/usr/bin/env bash
# From the shell: F1 on a floppy without a label asks for one; the typed label (a blank refused
# with the bell, letters upper-cased) is written onto the disk and catalogued, and F4 then refuses
# to relabel it. Back at the shell, mlabel reads the same label from the image and fsck.fat finds
# it clean. F4 on a second unlabelled floppy labels it without cataloguing it.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
make_blank_disk blank.img
shell_ok "dskutil create dsklog.dbf"
save_stty stty.before
type_line "dsklog --drive=A:blank.img"
wait_menu

keys F1
wait_screen "Label name: "
[ "$(t display -p -t "$session" '#{window_bell_flag}')" = 0 ] || fail "the bell rang before any refused key"
keys -l "work"
keys Space
wait_for 5 '[ "$(t display -p -t "$session" "#{window_bell_flag}")" = 1 ]' || fail "a blank in the label did not ring"
keys -l "disk9"
wait_screen "Label name: WORKDISK9" 5 "the typed label is not echoed in upper case"
keys Enter
wait_gone "Label name:"

keys F5
wait_screen "Disk Labels in Catalog:"
screen_line 4 | grep -q -F "║WORKDISK9  -   " || fail "F5 does not show WORKDISK9: $(screen_line 4)"
keys Space
wait_gone "Disk Labels in Catalog:"
wait_menu
keys F4
wait_screen "Can't relabel disk - future release" 5 "F4 on a labelled disk did not refuse"
keys Enter
wait_gone "Can't relabel disk"
leave_with_f10
same_stty stty.before

make_blank_disk second.img
type_line "dsklog --drive=A:second.img"
wait_menu
keys F4
wait_screen "Label name: "
keys -l "spare"
keys Enter
wait_gone "Label name:"
keys F5
wait_screen "Disk Labels in Catalog:"
screen_has "SPARE" && fail "F4 catalogued the disk it labelled"
keys Space
wait_gone "Disk Labels in Catalog:"
leave_with_f10
shell_ok "mlabel -s -i second.img :: > mlabel2.txt"
sed "s/ *$//" mlabel2.txt | grep -q -x -F " Volume label is SPARE" || fail "mlabel reads after F4: $(cat mlabel2.txt)"
shell_ok "fsck.fat -n second.img > fsck2.txt"

# Nine characters: DOS keeps them as WORKDISK9, written as the name WORKDISK.9.
shell_ok "mlabel -s -i blank.img :: > mlabel.txt"
sed "s/ *$//" mlabel.txt | grep -q -x -F " Volume label is WORKDISK9" || fail "mlabel reads: $(cat mlabel.txt)"
shell_ok "fsck.fat -n blank.img > fsck.txt"
pass "F1 on an unlabelled floppy wrote WORKDISK9 and F4 on a second wrote SPARE, which mlabel reads back; fsck.fat finds both clean"
