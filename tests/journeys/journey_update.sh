#!/usr/bin/env bash
# From the shell: F1 catalogues a floppy; back at the shell, mcopy adds a file to the image and
# mdel deletes one; started again, F2 brings the catalogue up to date, as F6 then shows.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
mkfs.fat -C -n PROJECTS disk.img 1440 >/dev/null || fail "mkfs.fat failed"
add_file disk.img OLD.TXT 10 "1990-01-01 10:00:00"
add_file disk.img KEEP.DOC 20 "1990-01-02 10:00:00"
shell_ok "dskutil create dsklog.dbf"
save_stty stty.before

# show_listing: F6 in file-name order; the entries are left on the screen for the checks.
show_listing() {
    keys F6
    wait_screen "List files by:"
    keys F2
    wait_screen "Press any key to continue.."
}
close_listing() {
    keys Enter
    wait_gone "Sorted by:"
    wait_menu
}

type_line "dsklog --drive=A:disk.img"
wait_menu
keys F1
show_listing
screen_has "OLD      TXT PROJECTS" && screen_has "KEEP     DOC PROJECTS" || fail "F1 did not catalogue both files"
close_listing
leave_with_f10

printf 'A new file.\r\n' > new.txt
touch -d "1999-09-09 09:09:00" new.txt
shell_ok "mcopy -m -i disk.img new.txt ::NEW.TXT"
shell_ok "mdel -i disk.img ::OLD.TXT"

type_line "dsklog --drive=A:disk.img"
wait_menu
keys F2
show_listing
screen_has "NEW      TXT PROJECTS        13  9-09-99 09:09a" || fail "F2 did not catalogue the new file"
screen_has "KEEP     DOC PROJECTS" || fail "F2 lost the file that stayed"
screen_has "OLD      TXT" && fail "F2 kept the deleted file"
close_listing
leave_with_f10
same_stty stty.before
pass "F2 after mcopy and mdel: the new file is in, the deleted one is out"
