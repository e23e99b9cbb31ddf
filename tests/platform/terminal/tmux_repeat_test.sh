#!/bin/sh
# The real program in tmux on a terminal whose terminfo has the repeat (rep), and on the same
# terminal described without it: every screen of a short round (the menu, a message box opened
# and closed, two pages of the listing) is the same, cell by cell and attribute by attribute, in
# a UTF-8 locale and in the C locale (the line-drawing set); the bytes of the first hold repeats,
# those of the second none. In a UTF-8 locale the single lines go through the terminal's
# line-drawing set where terminfo does not say (U8) that the terminal ignores it there: on
# xterm-256color in colour and in --mono and on vt100, the screens are those of the same terminal
# described with U8 (UTF-8 alone) once the set's letters are read as the glyphs it draws.
#
# Usage: tmux_repeat_test.sh DSKLOG DSKUTIL WORKDIR
set -u

[ $# -eq 3 ] || { echo "usage: $0 DSKLOG DSKUTIL WORKDIR" >&2; exit 2; }
program=$1
dskutil=$2
workdir=$3
session=repeat
socket=

. "$(dirname "$0")/../../support/tmux.sh"

for tool in tmux tic infocmp mkfs.fat mcopy; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done
fresh_workdir "$workdir"
export MTOOLS_SKIP_CHECK=1

# A disk of 30 files, more than a page of the listing, catalogued.
mkfs.fat -C -n REPEATS disk.img 1440 >/dev/null || fail "mkfs.fat failed"
i=0
while [ $i -lt 30 ]; do
    echo "$i" > "FILE$i.TXT"
    mcopy -i disk.img "FILE$i.TXT" :: || fail "mcopy failed"
    i=$((i + 1))
done
"$dskutil" create dsklog.dbf >/dev/null || fail "dskutil create failed"
"$dskutil" add --catalog=dsklog.dbf disk.img >/dev/null || fail "dskutil add failed"

# xterm-256color as it is, and a copy of it without rep under the same name.
mkdir -p norep
infocmp -1 -x xterm-256color | grep -v '^[[:space:]]*rep=' > norep.src || fail "infocmp failed"
tic -x -o norep norep.src || fail "tic failed"
TERMINFO=$workdir/norep infocmp -1 -x xterm-256color | grep -q 'rep=' && fail "the copy still has rep"

last=
term=xterm-256color
options=
# Sends a key (none for the first screen) and waits until the screen has changed and settled.
step() {
    [ -n "$1" ] && t send-keys -t "$session" "$1"
    wait_for 5 '[ "$(screen_escaped)" != "$last" ]' || fail "the screen did not change after '$1'"
    settled=
    while [ "$settled" != "$(screen_escaped)" ]; do
        settled=$(screen_escaped)
        sleep 0.05
    done
    last=$settled
    printf '== %s\n%s\n' "$1" "$last" >> "$screens"
}

# One round: TERMINFO (empty for the system's), the locale, and the files for screens and bytes.
round() {
    screens=$3
    : > "$screens"
    socket=$workdir/tmux-$(basename "$3").sock
    last=
    t -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
        "env -i TERM=$term ${1:+TERMINFO=$1} LANG=$2 LC_ALL=$2 HOME='$workdir' '$program' $options; sleep 60" ||
        fail "tmux did not start"
    t pipe-pane -t "$session" -o "cat > '$4'"
    step ""
    for key in F9 Space F6 F1 Space; do step $key; done
    grep -q "FILE" "$screens" || fail "the listing was not shown"
    t kill-server
}

for locale in C.UTF-8 C; do
    round "" $locale with.screens with.bytes
    round "$workdir/norep" $locale without.screens without.bytes
    cmp -s with.screens without.screens || fail "the screens differ with and without rep ($locale): $(diff with.screens without.screens | head -4)"
    LC_ALL=C grep -q "$(printf '\033')\[[0-9]*b" with.bytes || fail "no repeat sent to a terminal that has rep ($locale)"
    LC_ALL=C grep -q "$(printf '\033')\[[0-9]*b" without.bytes && fail "a repeat sent to a terminal without rep ($locale)"
done

# The screens file $1 with the line-drawing set's cells (between SO and SI in tmux's capture, which
# holds over line ends, each screen after its "== key" line starting outside) as the glyphs the
# terminal draws for the letters.
set_as_glyphs() {
    LC_ALL=C awk 'BEGIN {
        n = split("x q l k m j t u v w n", letter, " ")
        split("\342\224\202 \342\224\200 \342\224\214 \342\224\220 \342\224\224 \342\224\230 \342\224\234 \342\224\244 \342\224\264 \342\224\254 \342\224\274", drawn, " ")
        for (i = 1; i <= n; i++) glyph[letter[i]] = drawn[i]
    }
    {
        if (substr($0, 1, 3) == "== ") set = 0
        out = ""; n = length($0)
        for (i = 1; i <= n; i++) {
            c = substr($0, i, 1)
            if (c == "\033") {  # an escape sequence as it is
                j = i + 1
                if (substr($0, j, 1) == "[") for (j++; j < n && substr($0, j, 1) !~ /[@-~]/; j++) ;
                out = out substr($0, i, j - i + 1); i = j; continue
            }
            if (c == "\016") { set = 1; continue }
            if (c == "\017") { set = 0; continue }
            out = out ((set && (c in glyph)) ? glyph[c] : c)
        }
        print out
    }' "$1"
}

so=$(printf '\016')
for case in "xterm-256color" "xterm-256color --mono" "vt100"; do
    term=${case%% *}
    options=${case#"$term"}
    rm -rf u8 && mkdir -p u8
    { infocmp -1 -x "$term" && printf '\tU8#1,\n'; } > u8.src || fail "infocmp $term failed"
    tic -x -o u8 u8.src || fail "tic failed"
    TERMINFO=$workdir/u8 infocmp -1 -x "$term" | grep -q 'U8#1' || fail "the copy of $term has no U8"
    round "" C.UTF-8 set.screens set.bytes
    round "$workdir/u8" C.UTF-8 utf8.screens utf8.bytes
    grep -q "$so" set.screens || fail "no cell of the line-drawing set on $case in UTF-8"
    set_as_glyphs set.screens > set_read.screens
    cmp -s set_read.screens utf8.screens ||
        fail "the screens differ through the line-drawing set and in UTF-8 alone ($case): $(diff set_read.screens utf8.screens | head -4)"
    LC_ALL=C grep -q "$so\|$(printf '\033')(0" utf8.bytes && fail "the line-drawing set entered on $case described with U8"
done
socket=
echo "PASS: the same screens with and without rep, in UTF-8 and in the line-drawing set, and with the single lines through the set in UTF-8; repeats only where rep is"
exit 0
