#!/usr/bin/env bash
# The README's demo, as a new user meets it: the demo folder made by scripts/make-demo.sh, dsklog
# started there on the labelled sample floppy (F1, F5, F6, F9, F10), then on the unlabelled one
# (F1 asks for a label), then mlabel on the image.
. "$(dirname "$0")/lib.sh"

start_shell
shell_ok "$here/../../scripts/make-demo.sh $prefix/bin/dskutil demo"
shell_ok "cd demo"
save_stty stty.before

type_line "dsklog --drive=A:sample.img"
wait_menu
keys F1 F5
wait_screen "SAMPLEDISK1-   " 10 "F1 on the sample floppy did not catalogue SAMPLEDISK1"
keys Space
wait_gone "Disk Labels in Catalog:"
keys F6
wait_screen "List files by:"
keys F3
wait_screen "Press any key to continue.."
screen_has "GAMES        SAMPLEDISK1      0 11-23-91 08:40p" || fail "the subdirectory is not listed"
screen_has "IO       SYS SAMPLEDISK1  33430  3-14-90 08:00a   RHS" || fail "the hidden system file is not listed"
keys Enter
wait_gone "Sorted by:"
keys F9
wait_screen "DSKLOG - a catalogue of your disks and the files on them" 10 "F9 did not find the demo's help file"
keys Escape
wait_gone "DSKLOG - a catalogue"
leave_with_f10

type_line "dsklog --drive=A:blank.img"
wait_menu
keys F1
wait_screen "Label name: "
keys -l "mydisk"
keys Enter F5
wait_screen "MYDISK     -   SAMPLEDISK1-   " 10 "F1 on the blank floppy did not catalogue MYDISK"
keys Space
wait_gone "Disk Labels in Catalog:"
leave_with_f10
same_stty stty.before
shell_ok "mlabel -s -i blank.img :: | grep -q 'Volume label is MYDISK'"
pass "the demo folder: SAMPLEDISK1 catalogued and listed, help shown, the blank floppy labelled MYDISK"
