#!/usr/bin/env bash
# make-demo.sh BUILD_DIR DEMO_DIR: an empty catalogue, a labelled sample floppy with a few files of
# each kind, an unlabelled one, and the help file. Existing files are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
demo=$2
mkdir -p "$demo"
cd "$demo"
[ -e dsklog.dbf ] || "$build/tools/dskutil" create dsklog.dbf
[ -e dsklog.hlp ] || { [ -e "$root/dsklog.hlp" ] && cp "$root/dsklog.hlp" dsklog.hlp; } || true
export MTOOLS_SKIP_CHECK=1
if [ ! -e sample.img ]; then
  tmp=$(mktemp -d)
  printf 'Notes on the disk collection.\r\n' > "$tmp/README.TXT"
  printf 'echo hello\r\n' > "$tmp/HELLO.BAT"
  head -c 23456 /dev/urandom > "$tmp/GAME.EXE"
  head -c 512 /dev/zero > "$tmp/CONFIG.SYS"
  head -c 2048 /dev/urandom > "$tmp/HIDDEN.DAT"
  mkfs.fat -C -n SAMPLEDISK1 sample.img.part 1440 >/dev/null
  mcopy -i sample.img.part -m "$tmp/README.TXT" "$tmp/HELLO.BAT" "$tmp/GAME.EXE" "$tmp/CONFIG.SYS" "$tmp/HIDDEN.DAT" ::
  mmd -i sample.img.part ::GAMES
  mattrib -i sample.img.part +r ::CONFIG.SYS
  mattrib -i sample.img.part +h ::HIDDEN.DAT
  mv sample.img.part sample.img
  rm -rf "$tmp"
fi
if [ ! -e blank.img ]; then
  mkfs.fat -C blank.img.part 1440 >/dev/null
  printf 'A disk without a label.\r\n' > blank.txt
  mcopy -i blank.img.part blank.txt ::NOLABEL.TXT
  rm -f blank.txt
  mv blank.img.part blank.img
fi
