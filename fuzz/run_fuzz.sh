#!/bin/sh
# run_fuzz.sh BUILD_DIR SECONDS: builds the FAT volume reader's fuzz targets with clang in BUILD_DIR
# (a new folder, or one configured with clang before), makes seeds with mkfs.fat and mtools (FAT12,
# FAT16, FAT32, 4096-byte sectors, images cut short, subdirectories) and fuzzes for SECONDS in all,
# the volume and the tree walker about half each; the other readers' targets (the archive listers,
# the CD-ROM reader, the drives' sector sources) then run a few seconds each on seeds of their own.
# Crashes are kept as BUILD_DIR/fuzz-work/crash-*.
set -eu
usage="usage: run_fuzz.sh BUILD_DIR SECONDS"
build=${1:?$usage}
seconds=${2:?$usage}
root=$(cd "$(dirname "$0")/.." && pwd)
# A size no allocation can meet (an archive's header may claim petabytes) must fail as it does
# outside the sanitizer, where malloc returns NULL and the reader reports the damage; without this
# the sanitizer's allocator aborts before the reader sees the failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1"

# A folder already configured for fuzzing (CI's sanitizer build, which builds the targets beside
# the tests from the same objects) is used as it is.
if ! grep -q '^DSKLOG_FUZZ:[A-Z]*=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDSKLOG_FUZZ=ON -DDSKLOG_TESTS=OFF -DDSKLOG_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target fat_volume_fuzz tree_walk_fuzz fat_seed
cmake --build "$build" --target root_records_fuzz
cmake --build "$build" --target archive_reader_fuzz archive_list_fuzz
cmake --build "$build" --target cd_volume_fuzz
cmake --build "$build" --target partition_table_fuzz medium_fuzz dos1_mount_fuzz
cmake --build "$build" --target find_block_fuzz find_block_seed
cmake --build "$build" --target catalogue_fuzz

work=$build/fuzz-work
images=$work/images
corpus=$work/corpus
tree_corpus=$work/tree-corpus
rm -rf "$images"
mkdir -p "$images" "$corpus" "$tree_corpus"
export MTOOLS_SKIP_CHECK=1
printf 'seed file\r\n' >"$images/file.txt"

# img NAME SIZE_KB MKFS_OPTIONS...: a volume with a few entries of each kind.
img() {
  name=$1 kb=$2
  shift 2
  rm -f "$images/$name"
  truncate -s "${kb}K" "$images/$name"
  mkfs.fat "$@" "$images/$name" >/dev/null
  i="$images/$name"
  mcopy -i "$i" "$images/file.txt" ::PLAIN.TXT
  mcopy -i "$i" "$images/file.txt" "::A long file name.text"
  mcopy -i "$i" "$images/file.txt" ::HIDDEN.SYS
  mattrib -i "$i" +h +s ::HIDDEN.SYS
  mcopy -i "$i" "$images/file.txt" ::GONE.TXT
  mdel -i "$i" ::GONE.TXT
  mmd -i "$i" ::SUBDIR
  mmd -i "$i" "::SUBDIR/A long folder"
  mcopy -i "$i" "$images/file.txt" "::SUBDIR/A long folder/INNER.TXT"
  "$build/fuzz/fat_seed" "$i" >"$corpus/seed-$name"
}
img fat12.img 1440 -n SEED12
img fat12-unlabelled.img 360
img fat12-4k.img 1440 -S 4096 -r 128 -n SEED4K
img fat16.img 4096 -F 16 -s 1 -n SEED16
img fat32.img 34000 -F 32 -s 1 -n SEED32
# Dumps cut short: after the floppy's root, and one byte before the end.
truncate -s 16896 "$images/fat12.img"
"$build/fuzz/fat_seed" "$images/fat12.img" >"$corpus/seed-fat12-cut.img"
truncate -s -1 "$images/fat16.img"
"$build/fuzz/fat_seed" "$images/fat16.img" >"$corpus/seed-fat16-short.img"

tree_seconds=$(((seconds + 1) / 2))
volume_seconds=$((seconds - tree_seconds > 0 ? seconds - tree_seconds : 1))
"$build/fuzz/fat_volume_fuzz" -max_total_time="$volume_seconds" -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$work/" "$corpus"
# The walker's finds go into a corpus of their own; the volume's seeds and finds are read too.
"$build/fuzz/tree_walk_fuzz" -max_total_time="$tree_seconds" -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$work/" "$tree_corpus" "$corpus"
# dskutil add's root records from the volume, a few seconds on the volume's seeds and finds.
root_corpus=$work/root-corpus
mkdir -p "$root_corpus"
"$build/fuzz/root_records_fuzz" -max_total_time=4 -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$work/" "$root_corpus" "$corpus"

# The archive listers, 8 seconds between them, on seeds of every kind (archive_seeds.sh).
archive_corpus=$work/archive-corpus
mkdir -p "$archive_corpus"
"$root/fuzz/archive_seeds.sh" "$archive_corpus"
for target in archive_reader_fuzz archive_list_fuzz; do
  "$build/fuzz/$target" -max_total_time=4 -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/" "$archive_corpus"
done

# The CD-ROM reader, 8 seconds, on images mastered by xorriso and genisoimage (cd_seeds.sh).
cd_corpus=$work/cd-corpus
"$root/fuzz/cd_seeds.sh" "$build/fuzz/fat_seed" "$images" "$cd_corpus"
"$build/fuzz/cd_volume_fuzz" -max_total_time=8 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" "$cd_corpus"

# The sector sources, 8 seconds each, on media made by gzip, zip, dsktrans, sfdisk and mkfs.fat
# (media_seeds.sh).
"$root/fuzz/media_seeds.sh" "$build/fuzz/fat_seed" "$work"
"$build/fuzz/partition_table_fuzz" -max_total_time=8 -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/partition-corpus"
"$build/fuzz/medium_fuzz" -max_total_time=8 -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/" "$work/media-corpus"
"$build/fuzz/dos1_mount_fuzz" -max_total_time=8 -max_len=8193 -print_final_stats=1 -artifact_prefix="$work/" "$work/dos1-corpus"

# find's index blocks, 4 seconds, on blocks packed from what mdir lists of the seed images.
find_corpus=$work/find-corpus
mkdir -p "$find_corpus"
for image in fat12.img fat16.img fat32.img; do
  mdir -/ -b -i "$images/$image" :: 2>/dev/null | sed 's|^::||' | "$build/fuzz/find_block_seed" >"$find_corpus/seed-$image"
done
"$build/fuzz/find_block_fuzz" -max_total_time=4 -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/" "$find_corpus"

# The record engine on catalogue files, 8 seconds, on the kept file of the engine's first format
# and, where DSKUTIL names an ordinary build's dskutil, catalogues it makes (catalogue_seeds.sh).
"$root/fuzz/catalogue_seeds.sh" "$images" "$work/catalogue-corpus" "${DSKUTIL:-}"
"$build/fuzz/catalogue_fuzz" -max_total_time=8 -max_len=131072 -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/catalogue-corpus"
