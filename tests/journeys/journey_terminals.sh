#!/usr/bin/env bash
# From the shell, in the terminals people use, in a UTF-8 locale and in the C locale: the menu
# is drawn with a frame of Unicode lines or of the terminal's line-drawing set, never anything
# outside ASCII in the C locale; the terminal shrunk below 80 x 25 shows the notice, and grown
# back (or larger) shows the screen again; F10 gives the shell back.
. "$(dirname "$0")/lib.sh"

dskutil=$prefix/bin/dskutil
"$dskutil" create dsklog.dbf || fail "dskutil create failed"

ruler() { printf "%$1s" "" | sed "s/ /$2/g"; }
UNICODE_TOP="╔$(ruler 78 ═)╗"
DRAWN_TOP=$'\016'"l$(ruler 78 q)k"  # the line-drawing set, which tmux's -e marks with SO

# One run: TERM, the locale, and how the frame's top line looks.
one_terminal() {
    term=$1 locale=$2 frame=$3
    journey="journey_terminals ($term, $locale)"
    start_shell "$term" "$locale"
    save_stty stty.before
    type_line "dsklog"
    wait_menu
    if [ "$frame" = unicode ]; then
        [ "$(screen_line 1)" = "$UNICODE_TOP" ] || fail "the frame is not drawn in Unicode: $(screen_line 1)"
    else
        screen_escaped | sed -n 1p | grep -q -F "$DRAWN_TOP" || fail "the frame is not in the line-drawing set: $(screen_escaped | sed -n 1p | cat -v)"
        screen | LC_ALL=C grep -q '[^ -~]' && fail "characters outside ASCII on the screen: $(screen | LC_ALL=C grep '[^ -~]' | head -1)"
    fi
    screen_escaped | sed -n 3p | grep -q '44m' || fail "the menu is not on blue"

    t resize-window -t "$session" -x 70 -y 20
    wait_screen "dsklog needs a terminal of 80 x 25; this one is 70 x 20"
    t resize-window -t "$session" -x 80 -y 25
    wait_menu
    screen_has "needs a terminal" && fail "the notice stayed after the terminal grew back"
    keys F5
    wait_screen "Disk Labels in Catalog:" 10 "a key after the terminal grew back did not count"
    keys Space
    wait_menu
    t resize-window -t "$session" -x 100 -y 30
    wait_for 10 '[ "$(t display -p -t "$session" "#{pane_width}")" = 100 ]' || fail "the pane did not grow"
    wait_menu
    screen_line 3 | grep -q "^.\{34\}Disklog v1.5" || fail "the menu is not at the top left of a larger terminal"
    t resize-window -t "$session" -x 80 -y 25
    leave_with_f10
    same_stty stty.before
}

one_terminal xterm-256color C.UTF-8 unicode
one_terminal tmux-256color C.UTF-8 unicode
one_terminal screen C.UTF-8 unicode
one_terminal linux C.UTF-8 unicode
one_terminal xterm-256color C drawn
one_terminal screen C drawn
one_terminal linux POSIX drawn
journey=journey_terminals
pass "xterm-256color, tmux-256color, screen and linux in UTF-8 and C locales, shrunk, grown, and left"
