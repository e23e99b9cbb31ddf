#!/usr/bin/env bash
# manual.sh PREFIX WORKDIR: the installed manual pages render without a warning, `man` finds them
# for programs in PREFIX/bin, they name the help file under PREFIX, and each page agrees with its program's --help and --version: the same
# options with the same arguments, the same commands, the same version.
set -u
[ $# -eq 2 ] || { echo "usage: $0 PREFIX WORKDIR" >&2; exit 2; }
prefix=$1
workdir=$2
rm -rf "$workdir" && mkdir -p "$workdir" && cd "$workdir" || exit 1
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The tags of the .TP paragraphs in section $2 of page $1, as plain text ("\c" continues a tag on
# the next line; "\-" is a dash; macro names, quotes and blanks go).
tags() {
    awk -v section="$2" '
        /^\.SH/ { in_section = ($2 == section); next }
        !in_section { next }
        /^\.TP/ { want = 1; tag = ""; next }
        want {
            line = $0
            sub(/^\.[A-Z]+ */, "", line)
            continued = sub(/\\c$/, "", line)
            tag = tag line
            if (!continued) { want = 0; print tag }
        }' "$1" | sed -e 's/\\-/-/g' -e 's/[" ]//g' | sort
}
# The option names (-c, --drive, ...) in a text.
option_names() { grep -o -E -- '--?[a-z]+' | sed -E 's/^(-[a-z])[a-z]*$/\1/' | sort -u; }
# A page's SYNOPSIS as rendered text.
synopsis() { MANWIDTH=200 man -l "$1" 2>/dev/null | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | sed '1d;$d'; }

dsklog=$prefix/bin/dsklog
dskutil=$prefix/bin/dskutil
pages=$prefix/share/man/man1

for page in dsklog dskutil; do
    warnings=$(groff -man -ww -z "$pages/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
    warnings=$(man --warnings -l "$pages/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
    # With PREFIX/bin on the PATH, man finds the page next to it, as a user's `man dsklog` does.
    env -u MANPATH PATH="$prefix/bin:$PATH" man -w "$page" | grep -q -x -F "$pages/$page.1" ||
        fail "man does not find $page.1 with $prefix/bin on the PATH"
    version=$(sed -n 's/^\.TH [A-Z]* 1 "[^"]*" "\([^"]*\)".*/\1/p' "$pages/$page.1")
    [ "$("$prefix/bin/$page" --version)" = "$version" ] ||
        fail "$page --version says '$("$prefix/bin/$page" --version)', its page '$version'"
done

# The pages name the help file under the prefix they were installed with, as a user copies it from
# the rendered page; no placeholder is left in either.
rendered=$(MANWIDTH=1000 man -l "$pages/dsklog.1" 2>/dev/null | sed 's/^ *//')
for use in "$prefix/share/dsklog/dsklog.hlp" "cp $prefix/share/dsklog/dsklog.hlp ~/catalogue/" \
           "DSKLOG=$prefix/share/dsklog/ dsklog -c\$HOME/disks.dbf --drive=A:floppy.img"; do
    grep -q -x -F -e "$use" <<<"$rendered" || fail "dsklog.1 does not name the installed help file: '$use'"
done
[ "$prefix" = /usr/local ] || fixed=/usr/local
for page in dsklog dskutil; do
    left=$(grep -n -e '@[A-Z_]*@' ${fixed:+-e "$fixed"} "$pages/$page.1")
    [ -z "$left" ] || fail "$page.1 names another prefix than the installed one: $left"
done

# dsklog: every option of --help, with its argument, is a tag of the page's OPTIONS, and back;
# the synopses name the same options.
"$dsklog" --help > dsklog.help || fail "dsklog --help failed"
grep -E '^  -' dsklog.help | awk '{ print $1 }' | sort > help.options
tags "$pages/dsklog.1" OPTIONS > page.options
diff help.options page.options > options.diff || fail "dsklog's options differ (< --help, > page): $(cat options.diff)"
diff <(head -1 dsklog.help | option_names) <(synopsis "$pages/dsklog.1" | option_names) > synopsis.diff ||
    fail "dsklog's synopses differ (< --help, > page): $(cat synopsis.diff)"

# dskutil: the commands of --help with their arguments are the page's COMMANDS; the options of
# its usage lines are the page's OPTIONS.
"$dskutil" --help > dskutil.help || fail "dskutil --help failed"
sed -n '/^Commands:/,$p' dskutil.help | sed -n 's/^  \(.\{20\}\).*/\1/p' | sed 's/ //g' | sort > help.commands
tags "$pages/dskutil.1" COMMANDS > page.commands
diff help.commands page.commands > commands.diff || fail "dskutil's commands differ (< --help, > page): $(cat commands.diff)"
sed -n '/^Usage:/,/^$/p' dskutil.help | option_names > help.options
tags "$pages/dskutil.1" OPTIONS > page.options
diff help.options page.options > options.diff || fail "dskutil's options differ (< --help, > page): $(cat options.diff)"

[ "$failed" = 0 ] || exit 1
echo "PASS: both manual pages render cleanly and agree with --help and --version"
