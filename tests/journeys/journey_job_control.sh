#!/usr/bin/env bash
# From a shell with job control: dsklog stopped by SIGTSTP gives the shell its terminal back as
# at exit (settings, main screen, cursor shown), so the shell works and echoes as before; `fg`
# takes the terminal again, the whole screen comes back as it was, and keys work.
. "$(dirname "$0")/lib.sh"

start_shell
shell_ok "dskutil create dsklog.dbf"
save_stty stty.before
type_line "dsklog"
wait_menu
screen > menu.txt

pane() { t display -p -t "$session" "$1"; }
kill -TSTP "$(program_pid)" || fail "no dsklog process to stop"
wait_prompt
[ "$LAST_RC" = 148 ] || fail "the shell did not see dsklog stopped by SIGTSTP (status $LAST_RC)"
screen_has "Stopped" || fail "the shell does not report the stopped job"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on while dsklog is stopped"
[ "$(pane '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden while dsklog is stopped"
same_stty stty.before
shell_ok 'echo typed-$((6 * 7))'
screen_has 'echo typed-$((6 * 7))' || fail "the command line was not echoed as typed"
screen_has "typed-42" || fail "the shell did not run a command while dsklog was stopped"

type_line "fg"
wait_menu
[ "$(pane '#{alternate_on}')" = 1 ] || fail "fg did not take the alternate screen again"
screen > menu-again.txt
cmp -s menu.txt menu-again.txt || fail "the screen did not come back whole: $(diff menu.txt menu-again.txt | head -5)"
keys F5
wait_screen "Disk Labels in Catalog:" 10 "a key after fg did not work"
keys Space
wait_menu
leave_with_f10
same_stty stty.before
pass "stopped: the shell had its terminal; fg: the screen came back whole and keys worked"
