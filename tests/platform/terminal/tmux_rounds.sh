# What the tmux tests of the terminal share, sourced after tests/support/tmux.sh: a catalogue to
# list, copies of terminfo entries, and a round of the real program's screens. The caller sets
# program, dskutil, workdir and session; a round reads term and options.

# A disk of 30 files, more than a page of the listing, catalogued in dsklog.dbf.
make_catalogue() {
    mkfs.fat -C -n REPEATS disk.img 1440 >/dev/null || fail "mkfs.fat failed"
    i=0
    while [ $i -lt 30 ]; do
        echo "$i" > "FILE$i.TXT"
        mcopy -i disk.img "FILE$i.TXT" :: || fail "mcopy failed"
        i=$((i + 1))
    done
    "$dskutil" create dsklog.dbf >/dev/null || fail "dskutil create failed"
    "$dskutil" add --catalog=dsklog.dbf disk.img >/dev/null || fail "dskutil add failed"
}

# entry_copy TERM DIRECTORY DROPPED [ADDED]: the terminfo entry TERM compiled into DIRECTORY under
# its own name, without the capabilities whose names match the extended regex DROPPED and with the
# line ADDED (such as "U8#1,").
entry_copy() {
    rm -rf "$2" && mkdir -p "$2"
    { infocmp -1 -x "$1" | grep -Ev "^[[:space:]]*($3)[=#,]" && { [ -z "${4:-}" ] || printf '\t%s\n' "$4"; }; } > "$2.src" ||
        fail "infocmp $1 failed"
    tic -x -o "$2" "$2.src" || fail "tic $2 failed"
}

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
# The menu, a message box opened and closed, two pages of the listing and a box over it.
round() {
    screens=$3
    : > "$screens"
    socket=$PWD/tmux-$(basename "$3").sock
    last=
    t -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
        "env -i TERM=$term ${1:+TERMINFO=$1} LANG=$2 LC_ALL=$2 HOME='$workdir' '$program' $options; sleep 60" ||
        fail "tmux did not start"
    t pipe-pane -t "$session" -o "cat > '$4'"
    step ""
    for key in F9 Space F6 F1 Space; do step $key; done
    grep -q "FILE" "$screens" || fail "the listing was not shown"
    t kill-server
    socket=
}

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
