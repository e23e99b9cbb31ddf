#!/usr/bin/env bash
# From the shell: each way dsklog refuses to start prints its reason in the shell, ends with exit
# status 1, leaves the terminal as it was and changes no file.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
make_blank_disk disk.img
save_stty stty.before

# refused COMMAND MESSAGE: the command line ends with status 1 and MESSAGE on the screen.
refused() {
    type_line "$1"
    wait_prompt
    [ "$LAST_RC" = 1 ] || fail "'$1' gave exit status $LAST_RC"
    screen_has "$2" || fail "'$1' did not print '$2'"
}
refused "dsklog --drive=A:disk.img" "Can't find catalog file: dsklog.dbf"
[ -e dsklog.dbf ] && fail "a missing catalogue was created"
refused "DSKLOG=nowhere/ dsklog" "Can't find catalog file: nowhere/dsklog.dbf"
printf 'not a catalogue\n' > notes.dbf
cp notes.dbf notes.orig
refused "dsklog -cnotes.dbf" "Can't find catalog file: notes.dbf"
cmp -s notes.dbf notes.orig || fail "the file that is not a catalogue was changed"

shell_ok "dskutil create dsklog.dbf"
cp dsklog.dbf catalogue.orig
refused "dsklog -sc --drive=A:disk.img" "Source and Catalog cannot be on same drive"
refused "dsklog --drive=E:disk.img" "dsklog: bad drive mapping '--drive=E:disk.img'"
refused "dsklog < /dev/null" "dsklog: standard input is not a terminal"
cmp -s dsklog.dbf catalogue.orig || fail "a refused start changed the catalogue"
same_stty stty.before
pass "missing catalogue, not a catalogue, same drive, bad drive and no terminal: each said so in the shell"
