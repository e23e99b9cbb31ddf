#!/usr/bin/env bash
# make-demo.sh DSKUTIL DEMO_DIR: a demo folder with an empty catalogue (made by DSKUTIL create),
# the help file, a labelled sample floppy (SAMPLEDISK1: a few files of each kind, hidden, system
# and read-only ones, a subdirectory) and an unlabelled one (blank.img). Files already there are
# kept, so a catalogue filled in an earlier demo stays.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DSKUTIL DEMO_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
dskutil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$2"
cd "$2"
[ -e dsklog.dbf ] || "$dskutil" create dsklog.dbf
[ -e dsklog.hlp ] || cp "$root/dsklog.hlp" dsklog.hlp
export MTOOLS_SKIP_CHECK=1 TZ=UTC

files=$(mktemp -d)
trap 'rm -rf "$files" sample.img.part blank.img.part' EXIT

# put IMAGE NAME SIZE DATE [ATTRIBUTES]: a file of SIZE bytes dated DATE onto the image.
put() {
    head -c "$3" /dev/urandom > "$files/$2"
    touch -d "$4" "$files/$2"
    mcopy -m -i "$1" "$files/$2" "::$2"
    if [ $# -gt 4 ]; then mattrib -i "$1" $5 "::$2"; fi
}

if [ ! -e sample.img ]; then
    mkfs.fat -C -n SAMPLEDISK1 sample.img.part 1440 >/dev/null
    printf 'Notes on the disk collection.\r\n' > "$files/README.TXT"
    touch -d "1992-06-01 10:30" "$files/README.TXT"
    mcopy -m -i sample.img.part "$files/README.TXT" ::README.TXT
    put sample.img.part LETTER.DOC 3400 "1992-06-02 14:15"
    put sample.img.part BUDGET.XLS 12800 "1992-07-19 09:05"
    put sample.img.part GAME.EXE 123456 "1991-11-23 20:45"
    put sample.img.part GAME.DAT 65536 "1991-11-23 20:46"
    put sample.img.part SETUP.BAT 96 "1991-11-23 21:00"
    put sample.img.part CONFIG.SYS 512 "1990-03-14 08:00" +r
    put sample.img.part IO.SYS 33430 "1990-03-14 08:00" "+h +s +r"
    put sample.img.part HIDDEN.DAT 2048 "1993-01-01 00:10" +h
    mkdir "$files/GAMES"
    touch -d "1991-11-23 20:40" "$files/GAMES"
    mcopy -s -m -i sample.img.part "$files/GAMES" ::
    mv sample.img.part sample.img
fi
if [ ! -e blank.img ]; then
    mkfs.fat -C blank.img.part 1440 >/dev/null
    printf 'A disk without a label.\r\n' > "$files/NOLABEL.TXT"
    touch -d "1994-09-09 12:00" "$files/NOLABEL.TXT"
    mcopy -m -i blank.img.part "$files/NOLABEL.TXT" ::NOLABEL.TXT
    put blank.img.part PHOTO.BMP 30000 "1994-09-10 16:20"
    mv blank.img.part blank.img
fi
