#!/bin/sh
# cd_seeds.sh SEED_TOOL IMAGES CORPUS: masters small CD-ROM images with xorriso (Joliet, none,
# ISO level 3 with long and lower-case names, a deep tree) and genisoimage (a hidden file), and
# writes each one's sparse description into CORPUS as a seed, with one cut short.
set -eu
seed_tool=$1 images=$2 corpus=$3
tree=$images/cd-tree
rm -rf "$tree"
mkdir -p "$tree/Sub Dir/deeper" "$tree/a/b/c/d/e/f/g/h/i" "$corpus"
printf 'seed file\r\n' >"$tree/README.TXT"
printf 'long\r\n' >"$tree/A long file name.text"
printf 'hidden\r\n' >"$tree/HIDDEN.TXT"
: >"$tree/EMPTY.DAT"
printf 'inner\r\n' >"$tree/Sub Dir/deeper/inner.txt"
printf 'deep\r\n' >"$tree/a/b/c/d/e/f/g/h/i/deep.txt"
touch -d 1975-06-01 "$tree/README.TXT"

# iso NAME TOOL OPTIONS...: one image and its seed.
iso() {
  name=$1 tool=$2
  shift 2
  $tool -quiet "$@" -V "SEED CD" -o "$images/$name" "$tree" 2>/dev/null
  "$seed_tool" "$images/$name" >"$corpus/seed-$name"
}
iso joliet.iso "xorriso -as mkisofs" -J -D
iso plain.iso "xorriso -as mkisofs" -D
iso level3.iso "xorriso -as mkisofs" -iso-level 3 -allow-lowercase -J -D
iso hidden.iso genisoimage -J -hidden HIDDEN.TXT
truncate -s 45056 "$images/joliet.iso"
"$seed_tool" "$images/joliet.iso" >"$corpus/seed-joliet-cut.iso"
