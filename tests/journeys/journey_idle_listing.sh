#!/usr/bin/env bash
# From the shell: a listing left with Esc at its first page, then dsklog idles at its menu while
# another program adds a disk. The catalogue's write-ahead log can then be checkpointed whole,
# so dsklog holds no read snapshot at the menu (and none while a page waits for its key).
. "$(dirname "$0")/lib.sh"
. "$here/fixtures.sh"

start_shell
make_listing_disk archive.img
mkfs.fat -C -n OTHER other.img 1440 >/dev/null || fail "mkfs.fat failed"
add_file other.img OTHER.TXT 10 "1990-01-01 10:00:00"
shell_ok "dskutil create dsklog.dbf && dskutil add archive.img >/dev/null"
type_line "dsklog --drive=A:archive.img"
wait_menu

# checkpoint: sqlite3's "busy|log|checkpointed"; busy 0 with an empty log when no reader holds
# an older snapshot.
checkpoint() { sqlite3 "$workdir/dsklog.dbf" "PRAGMA wal_checkpoint(TRUNCATE)"; }

keys F6
wait_screen "List files by:"
keys F2
wait_screen "Press Esc to quit, Space to continue.."
"$prefix/bin/dskutil" add --catalog="$workdir/dsklog.dbf" "$workdir/other.img" >/dev/null ||
    fail "dskutil add failed while a page waited"
[ "$(checkpoint)" = "0|0|0" ] || fail "a page waiting for its key holds a read snapshot: $(checkpoint)"
keys Escape
wait_gone "Sorted by:"
wait_menu
"$prefix/bin/dskutil" remove --catalog="$workdir/dsklog.dbf" OTHER >/dev/null || fail "dskutil remove failed"
[ "$(checkpoint)" = "0|0|0" ] || fail "the menu after a listing left with Esc holds a read snapshot: $(checkpoint)"
[ "$(stat -c %s "$workdir/dsklog.dbf-wal")" = 0 ] || fail "the write-ahead log was not emptied"
leave_with_f10
pass "no read snapshot outlives a listing left with Esc"
