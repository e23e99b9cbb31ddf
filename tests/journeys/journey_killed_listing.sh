#!/usr/bin/env bash
# From the shell: dsklog is killed with SIGTERM while a listing is on the screen. The shell gets
# the terminal back as it was (stty -g, the main screen with its prompt and nothing of the
# listing), and the catalogue is intact: SQLite finds no damage and dsklog lists it again.
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
make_listing_disk archive.img
shell_ok "dskutil create dsklog.dbf"
save_stty stty.before
type_line "dsklog --drive=A:archive.img"
wait_menu
keys F1 F6
wait_screen "List files by:"
keys F2
wait_screen "Press Esc to quit, Space to continue.."

pid=$(program_pid)
[ -n "$pid" ] || fail "no dsklog process under the shell"
kill -TERM "$pid"
wait_prompt
[ "$LAST_RC" = 143 ] || fail "exit status $LAST_RC after SIGTERM, not 143 (ended by the signal)"
screen_has "Sorted by:" && fail "the listing is still on the screen"
screen_has "dsklog --drive=A:archive.img" || fail "the shell's own screen did not come back"
same_stty stty.before

shell_ok "sqlite3 dsklog.dbf 'PRAGMA integrity_check' > check.txt"
[ "$(cat check.txt)" = ok ] || fail "the catalogue is damaged: $(cat check.txt)"
type_line "dsklog --drive=A:archive.img"
wait_menu
keys F6
wait_screen "List files by:"
keys F2
wait_screen "Press Esc to quit, Space to continue.."
screen_line 5 | grep -q -F "║AUTOEXEC BAT ARCHIVE01      128" || fail "the catalogue does not list again: $(screen_line 5)"
keys Escape
wait_gone "Sorted by:"
leave_with_f10
same_stty stty.before
pass "SIGTERM during F6 gave back the terminal; the catalogue lists again"
