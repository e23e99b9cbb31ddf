#!/bin/sh
# archive_seeds.sh DIR: seeds for the archive listers' fuzz targets, made by the real tools (zip,
# arj, 7z, gcab) from a few small files, one archive of each kind nested in a ZIP, and copies cut
# short. No Debian tool writes ARC, LHA or RAR, so those are built by handmade_archives.py from
# the formats' documented header layouts (members stored).
set -eu
out=${1:?usage: archive_seeds.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/files/SUB"
cd "$work/files"
printf 'seed file\r\n' >README.TXT
i=0
while [ $i -lt 40 ]; do printf 'a line of text that packs well %d\r\n' $i; i=$((i + 1)); done >SUB/TEXT.DOC
printf '\0\1\2\3' >SUB/DATA.BIN

zip -q -r "$work/plain.zip" README.TXT SUB
zip -q -0 "$work/stored.zip" README.TXT
arj a -r "$work/packed.arj" README.TXT SUB >/dev/null
arj a -m0 "$work/stored.arj" README.TXT SUB/DATA.BIN >/dev/null
7z a -bd "$work/packed.7z" README.TXT SUB >/dev/null
gcab -c "$work/stored.cab" README.TXT SUB/TEXT.DOC
gcab -cz "$work/packed.cab" README.TXT SUB/TEXT.DOC
python3 "$here/handmade_archives.py" arc "$work/stored.arc" README.TXT SUB/TEXT.DOC
python3 "$here/handmade_archives.py" lha "$work/stored.lzh" README.TXT 'SUB\TEXT.DOC=SUB/TEXT.DOC'
python3 "$here/handmade_archives.py" rar "$work/stored.rar" README.TXT 'SUB\TEXT.DOC=SUB/TEXT.DOC'
cd "$work"
zip -q -0 nested.zip plain.zip stored.arj stored.arc
for a in plain.zip stored.zip packed.arj stored.arj packed.7z stored.cab packed.cab stored.arc stored.lzh stored.rar nested.zip; do
  cp "$a" "$out/seed-$a"
  size=$(wc -c <"$a")
  head -c $((size * 2 / 3)) "$a" >"$out/seed-cut-$a"
done
