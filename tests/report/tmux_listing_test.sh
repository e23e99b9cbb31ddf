#!/bin/sh
# The real program in a detached tmux session of 80 x 25, on a catalogue that it fills itself
# from a floppy image (F1): F6 shows the first page of the listing, F7 writes dsklog.lst with the
# exact bytes expected, F9 shows the first page of the help file.
#
# Usage: tmux_listing_test.sh DSKLOG DSKUTIL HELPFILE WORKDIR
set -u

[ $# -eq 4 ] || { echo "usage: $0 DSKLOG DSKUTIL HELPFILE WORKDIR" >&2; exit 2; }
program=$1
dskutil=$2
helpfile=$3
workdir=$4
session=listing
socket=$workdir/tmux.sock

. "$(dirname "$0")/../support/tmux.sh"

# Screen line `n` without the frame characters at both ends and trailing blanks.
line() { screen_line "$1" | sed 's/^║//; s/║$//; s/^│//; s/│$//; s/ *$//'; }

need_tools tmux mkfs.fat mcopy mattrib
fresh_workdir "$workdir"
"$dskutil" create dsklog.dbf || fail "dskutil create failed"
cp "$helpfile" dsklog.hlp || fail "no help file $helpfile"

# A labelled floppy with two files of known stamps (FAT keeps local time: UTC here).
export TZ=UTC MTOOLS_SKIP_CHECK=1
printf 'Notes on the disk collection.\n' > README.TXT
head -c 23456 /dev/zero > GAME.EXE
touch -t 198603011230 README.TXT
touch -t 200110091305 GAME.EXE
mkfs.fat -C -n TMUXDISK floppy.img 1440 >/dev/null || fail "mkfs.fat failed"
mcopy -m -i floppy.img README.TXT GAME.EXE :: || fail "mcopy failed"
mattrib -i floppy.img +r ::GAME.EXE || fail "mattrib failed"

cat > tmux.conf <<'EOF'
set -g default-terminal screen
set -g status off
EOF
cat > pane.sh <<EOF
unset DSKLOG
export LC_ALL=C.UTF-8
'$program' --drive=A:floppy.img
echo \$? > rc.tmp && mv rc.tmp rc.txt
EOF
t -f tmux.conf new-session -d -s "$session" -x 80 -y 25 "sh pane.sh" || fail "tmux did not start"
wait_for 10 'screen_has "Disklog v1.5"' || fail "the menu did not appear"

t send-keys -t "$session" F1
sleep 1
wait_for 10 'screen_has "Disklog v1.5" && ! screen_has "One moment please"' || fail "F1 did not come back"

entry() { printf '%-8s %-3s %-11s %6d %2d-%02d-%02d %02d:%02d%s %5s' "$@"; }
game=$(entry GAME EXE TMUXDISK 23456 10 9 101 1 5 p R)
readme=$(entry README TXT TMUXDISK 30 3 1 86 12 30 a "")
header='Name         Label         Size     Date  Time   Attr'

t send-keys -t "$session" F6
wait_for 5 'screen_has "List files by:"' || fail "F6 did not show the order window"
t send-keys -t "$session" F1
wait_for 5 'screen_has "Sorted by:"' || fail "F1 in the order window did not list"
[ "$(line 2)" = " Sorted by: Label name, File name, ext" ] || fail "F6 heading: '$(line 2)'"
[ "$(line 3)" = "$header" ] || fail "F6 column header: '$(line 3)'"
[ "$(line 5)" = "$(echo "$game" | sed 's/ *$//')" ] || fail "F6 first entry: '$(line 5)'"
[ "$(line 6)" = "$(echo "$readme" | sed 's/ *$//')" ] || fail "F6 second entry: '$(line 6)'"
[ "$(line 24)" = "Press any key to continue.." ] || fail "F6 prompt: '$(line 24)'"
t send-keys -t "$session" Space
wait_for 5 '! screen_has "Sorted by:"' || fail "F6 did not end"

t send-keys -t "$session" F7
wait_for 5 'screen_has "List files by:"' || fail "F7 did not show the order window"
t send-keys -t "$session" F1
wait_for 10 '[ -f dsklog.lst ] && ! screen_has "List files by:" && ! screen_has "One moment please"' ||
    fail "F7 did not write dsklog.lst"
printf '\r\n\f\r\nKEY Label name, File name, ext\r\n\r\n---TMUXDISK   ---\r\n\r\n%s\r\n%s\r\n%s' \
    "$header" "$game" "$readme" > expected.lst
cmp expected.lst dsklog.lst || fail "dsklog.lst differs: $(od -c dsklog.lst | head -20)"

t send-keys -t "$session" F9
wait_for 5 'screen_has "Press Esc to quit, Space to continue.."' || fail "F9 did not show a page"
[ "$(line 2)" = "$(head -n 1 dsklog.hlp)" ] || fail "help line 1: '$(line 2)'"
[ "$(line 21)" = "$(sed -n 20p dsklog.hlp)" ] || fail "help line 20: '$(line 21)'"
t send-keys -t "$session" Escape
wait_for 5 '! screen_has "Press Esc to quit"' || fail "Esc did not end the help"

t send-keys -t "$session" F10
wait_for 10 '[ -f rc.txt ]' || fail "the program did not end after F10"
[ "$(cat rc.txt)" = 0 ] || fail "exit code $(cat rc.txt) after F10"
echo "PASS: F6 first page, F7 file bytes, F9 first page in the real program"
exit 0
