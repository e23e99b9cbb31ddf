#!/bin/sh
# installed_reader.sh BUILD_DIR: the install (into a temporary folder, outside the build tree) puts
# the floppy image reader where the installed programs look for it, beside their own folder
# wherever the tree is moved, and dskutil reads an ImageDisk file (made by dsktrans) through it;
# without it, the container is refused. The installed reader is wrapped to say it was used.
set -u
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$1
work=$(mktemp -d) || exit 1
fail() { echo "FAIL: $*" >&2; rm -rf "$work"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
mv "$work/prefix" "$work/moved" || exit 1
reader=$work/moved/libexec/dsklog/floppy-reader
[ -x "$reader" ] || fail "libexec/dsklog/floppy-reader was not installed"
mv "$reader" "$reader.real" || exit 1
printf '#!/bin/sh\necho used >>"%s"\nexec "%s" "$@"\n' "$work/used" "$reader.real" >"$reader" && chmod +x "$reader" || exit 1

export MTOOLS_SKIP_CHECK=1
mkfs.fat -C -n INSTALLED "$work/floppy.img" 360 >/dev/null || fail "mkfs.fat failed"
printf 'a note\r\n' >"$work/note.txt"
mcopy -i "$work/floppy.img" "$work/note.txt" ::NOTE.TXT || fail "mcopy failed"
dsktrans -itype raw -otype imd "$work/floppy.img" "$work/floppy.imd" >/dev/null 2>&1 || fail "dsktrans failed"

cd "$work" || exit 1
dskutil=$work/moved/bin/dskutil
unset DSKLOG_FLOPPY_READER
"$dskutil" create dsklog.dbf >/dev/null || fail "dskutil create failed"
out=$("$dskutil" add floppy.imd 2>&1) || fail "dskutil add: $out"
[ -s "$work/used" ] || fail "dskutil add did not use the installed reader: $out"
found=$("$dskutil" find NOTE.TXT 2>&1) || fail "dskutil find: $found"
echo "$found" | grep -q INSTALLED || fail "the ImageDisk file's entry was not catalogued: $found"
# Without its own reader an installed program refuses the container: it never runs the reader at
# the path the build had.
rm "$reader" || exit 1
out=$("$dskutil" add --update floppy.imd 2>&1) && fail "dskutil add read the container without its reader: $out"
echo "$out" | grep -q "floppy image reader $work/moved/bin/../libexec/dsklog/floppy-reader could not be started" ||
    fail "dskutil add did not name the missing installed reader: $out"
rm -rf "$work"
echo "PASS: the installed programs use the installed floppy image reader"
