#!/bin/sh
# media_seeds.sh FAT_SEED WORK: seeds for the sector source targets, made by the real tools in WORK:
# floppies from mkfs.fat and mtools packed by gzip and zip and turned into containers by dsktrans
# (WORK/media-corpus), MBR and GPT images by sfdisk as sparse images (WORK/partition-corpus), and
# DOS 1.x disks with their parameter block cleared (WORK/dos1-corpus: a size byte, then the image's
# first 8 KiB).
set -eu
fat_seed=${1:?usage: media_seeds.sh FAT_SEED WORK}
work=${2:?usage: media_seeds.sh FAT_SEED WORK}
images=$work/media-images
media=$work/media-corpus
partitions=$work/partition-corpus
dos1=$work/dos1-corpus
rm -rf "$images"
mkdir -p "$images" "$media" "$partitions" "$dos1"
export MTOOLS_SKIP_CHECK=1
printf 'seed file\r\n' >"$images/file.txt"

# floppy NAME KB MKFS_OPTIONS...: a FAT12 floppy with a file and a folder.
floppy() {
  name=$1 kb=$2
  shift 2
  mkfs.fat -C "$@" "$images/$name" "$kb" >/dev/null
  mcopy -i "$images/$name" "$images/file.txt" ::PLAIN.TXT
  mmd -i "$images/$name" ::SUBDIR
}
floppy f360.img 360 -n SEED360
gzip -c "$images/f360.img" >"$media/seed-floppy.gz"
(cd "$images" && zip -q -j "$media/seed-floppy.zip" f360.img file.txt)
for type in imd tele copyqm; do
  dsktrans -itype raw -otype "$type" "$images/f360.img" "$images/f360.$type" >/dev/null 2>&1
  cp "$images/f360.$type" "$media/seed-floppy.$type"
done
gzip -c "$images/f360.imd" >"$media/seed-imd.gz"

# Partitioned images: a FAT16 and a FAT12 partition, by MBR and by GPT.
mkfs.fat -C -F 16 -s 1 -n PARTONE "$images/p1.img" 4096 >/dev/null
mkfs.fat -C -F 12 -n PARTTWO "$images/p2.img" 1024 >/dev/null
for label in dos gpt; do
  disk=$images/$label.img
  rm -f "$disk"
  truncate -s 7M "$disk"
  if [ $label = dos ]; then
    printf 'label: dos\nstart=2048, size=8192, type=6\nstart=10240, size=2048, type=1\n' | sfdisk -q "$disk"
  else
    printf 'label: gpt\nstart=2048, size=8192\nstart=10240, size=2048\n' | sfdisk -q "$disk"
  fi
  dd if="$images/p1.img" of="$disk" bs=512 seek=2048 conv=notrunc status=none
  dd if="$images/p2.img" of="$disk" bs=512 seek=10240 conv=notrunc status=none
  "$fat_seed" "$disk" >"$partitions/seed-$label.img"
done
# An extended partition with two logical ones.
disk=$images/extended.img
rm -f "$disk"
truncate -s 7M "$disk"
printf 'label: dos\nstart=2048, size=4096, type=6\nstart=6144, type=5\nsize=2048, type=1\nsize=2048, type=1\n' |
  sfdisk -q "$disk"
"$fat_seed" "$disk" >"$partitions/seed-extended.img"

# DOS 1.x disks: each size's layout, its parameter block and extended record cleared.
i=0
for layout in "160 -s 1 -r 64 -M 0xFE -g 1/8" "180 -s 1 -r 64 -M 0xFC -g 1/9" \
              "320 -s 2 -r 112 -M 0xFF -g 2/8" "360 -s 2 -r 112 -M 0xFD -g 2/9"; do
  set -- $layout
  kb=$1
  shift
  floppy "dos1-$kb.img" "$kb" -a -F 12 -S 512 -R 1 -f 2 "$@"
  printf '\0%.0s' $(seq 11 61) | dd of="$images/dos1-$kb.img" bs=1 seek=11 conv=notrunc status=none
  { printf "\\$(printf %o $i)"; head -c 8192 "$images/dos1-$kb.img"; } >"$dos1/seed-$kb"
  i=$((i + 1))
done
