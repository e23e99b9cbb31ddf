#!/usr/bin/env bash
# From the shell: catalogue a labelled floppy with F1, swap in a second floppy and catalogue it
# too, list the labels (F5), page through the catalogue in each of the three orders (F6), write
# the listing file (F7) and check its bytes, read the installed help file (F9), leave with F10,
# and find the terminal as it was.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
make_listing_disk archive.img
mkfs.fat -C -n SPARE spare.img 1440 >/dev/null || fail "mkfs.fat failed"
add_file spare.img AARDVARK 5 "1998-02-03 14:00:00"
add_file spare.img ZEBRA.TXT 77 "1998-02-03 15:00:00"
cp archive.img drive-a.img

shell_ok "dskutil create dsklog.dbf"
save_stty stty.before
# The catalogue named with -c, and DSKLOG pointing at the installed help file.
type_line "DSKLOG=$prefix/share/dsklog/ dsklog -cdsklog.dbf --drive=A:drive-a.img"
wait_menu

# F1 shows nothing when it succeeds; the label list (F5) shows that the disk is in.
label_row() { printf '║%-78s║' "$1"; }
keys F1 F5
wait_screen "Disk Labels in Catalog:"
[ "$(screen_line 4)" = "$(label_row "ARCHIVE01  -   ")" ] || fail "F1 did not catalogue ARCHIVE01: $(screen_line 4)"
keys Space
wait_gone "Disk Labels in Catalog:"
cp spare.img drive-a.img  # another floppy into drive A
keys F1 F5
wait_screen "Disk Labels in Catalog:"
[ "$(screen_line 4)" = "$(label_row "ARCHIVE01  -   SPARE      -   ")" ] ||
    fail "F5 does not show the two labels: $(screen_line 4)"
screen_line 24 | grep -q -F "║Press any key to continue.." || fail "no prompt on the label list's last row"
keys Space
wait_gone "Disk Labels in Catalog:"
wait_menu

# F6 in each order: the first and last entry of both pages, the page prompts, then the menu.
# check_page FIRST LAST PROMPT: screen lines 5 and (5 + entries - 1) and the prompt on line 24.
check_page() {
    wait_screen "$3"
    screen_line 5 | grep -q -F "║$1" || fail "first entry is not '$1': $(screen_line 5)"
    screen_line "$2" | grep -q -F "║$4" || fail "entry on line $2 is not '$4': $(screen_line "$2")"
    screen_line 24 | grep -q -F "║$3" || fail "the prompt is not on the body's row 20: $(screen_line 24)"
}
list_in_order() {  # KEY DESCRIPTION PAGE1_FIRST PAGE1_LAST PAGE2_FIRST PAGE2_LAST
    keys F6
    wait_screen "List files by:"
    keys "$1"
    wait_screen "Sorted by: $2"
    check_page "$3" 22 "Press Esc to quit, Space to continue.." "$4"
    keys Space
    wait_gone "Press Esc to quit"
    check_page "$5" 8 "Press any key to continue.." "$6"
    screen_line 9 | grep -q '^║ *║$' || fail "more than four entries on the second page"
    keys Enter
    wait_gone "Sorted by:"
    wait_menu
}
list_in_order F1 "Label name, File name, ext" \
    "AUTOEXEC BAT ARCHIVE01      128  5-04-91 09:15a" "SONG     MID ARCHIVE01     5000 12-25-96 07:30a" \
    "TODO         ARCHIVE01       20  7-01-95 08:00a" "ZEBRA    TXT SPARE           77  2-03-98 03:00p"
list_in_order F2 "File name, extension, Label name" \
    "AARDVARK     SPARE            5  2-03-98 02:00p" "SETUP    INI ARCHIVE01      400  8-08-93 08:08a" \
    "SONG     MID ARCHIVE01     5000 12-25-96 07:30a" "ZEBRA    TXT SPARE           77  2-03-98 03:00p"
list_in_order F3 "File ext, name, Label name" \
    "AARDVARK     SPARE            5  2-03-98 02:00p" "IO       SYS ARCHIVE01     2048  4-09-91 05:00a   RHS" \
    "NOTES    TXT ARCHIVE01      640  7-15-101 00:15a" "BACKUP   ZIP ARCHIVE01    10000 12-31-99 11:58p"

# Esc at a page prompt ends the listing at once.
keys F6
wait_screen "List files by:"
keys F2
wait_screen "Press Esc to quit, Space to continue.."
keys Escape
wait_gone "Sorted by:"
wait_menu

# F7 in label order: dsklog.lst in the working directory, byte for byte.
keys F7
wait_screen "List files by:"
keys F1
wait_for 10 '[ -f dsklog.lst ] && ! screen_has "One moment please" && ! screen_has "List files by:"' ||
    fail "F7 did not write dsklog.lst"
wait_menu
# The expected listing: "|" ends each line (so that trailing blanks show), <FF> is the form feed;
# lines end with CR LF, the last one with nothing.
sed -e 's/|$//' -e 's/<FF>/\f/' > expected.txt <<'EOF'
|
<FF>|
KEY Label name, File name, ext|
|
---ARCHIVE01  ---|
|
Name         Label         Size     Date  Time   Attr|
AUTOEXEC BAT ARCHIVE01      128  5-04-91 09:15a      |
BACKUP   ZIP ARCHIVE01    10000 12-31-99 11:58p      |
COMMAND  COM ARCHIVE01    47845  4-09-91 05:00a     S|
CONFIG   SYS ARCHIVE01      256  5-04-91 09:16a     R|
GAME     DAT ARCHIVE01   1048576 11-20-93 06:46p      |
GAME     EXE ARCHIVE01   123456 11-20-93 06:45p      |
IO       SYS ARCHIVE01     2048  4-09-91 05:00a   RHS|
LETTER1  DOC ARCHIVE01      900  1-10-92 10:00a      |
LETTER2  DOC ARCHIVE01     1100  1-11-92 11:00a      |
LETTER3  DOC ARCHIVE01     1200  1-12-92 11:59p      |
MAKEFILE     ARCHIVE01      333  6-30-95 04:20p      |
NOTES    TXT ARCHIVE01      640  7-15-101 00:15a      |
PHOTO    BMP ARCHIVE01    30000 12-24-96 08:00p      |
README   DOC ARCHIVE01     3000  3-01-94 01:05p      |
README   TXT ARCHIVE01     1500  3-01-94 12:30a      |
SETUP    EXE ARCHIVE01    40000  8-08-93 08:08a      |
SETUP    INI ARCHIVE01      400  8-08-93 08:08a      |
SONG     MID ARCHIVE01     5000 12-25-96 07:30a      |
TODO         ARCHIVE01       20  7-01-95 08:00a      |
UTILS        ARCHIVE01        0  2-02-92 10:20a      |
|
---SPARE      ---|
|
Name         Label         Size     Date  Time   Attr|
AARDVARK     SPARE            5  2-03-98 02:00p      |
ZEBRA    TXT SPARE           77  2-03-98 03:00p      |
EOF
sed 's/$/\r/' expected.txt | head -c -2 > expected.lst
cmp expected.lst dsklog.lst || fail "dsklog.lst differs from the expected listing (see $workdir/expected.lst)"

# F9: the installed help file, found under DSKLOG; its first page, then Esc.
keys F9
wait_screen "DSKLOG - a catalogue of your disks and the files on them"
screen_line 23 | grep -q -F "Press Esc to quit, Space to continue.." || fail "no page prompt on the help window's row 22"
keys Space
wait_gone "DSKLOG - a catalogue of your disks"
keys Escape
wait_gone "Press Esc to quit"
wait_menu

leave_with_f10
same_stty stty.before
screen_has "Disklog v1.5" && fail "the menu is still on the screen after F10"
pass "F1 twice, F5, F6 in three orders with paging, F7 bytes, F9 and F10 from the shell and back"
