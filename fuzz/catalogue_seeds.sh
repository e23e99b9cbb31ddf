#!/bin/sh
# catalogue_seeds.sh IMAGES CORPUS [DSKUTIL]: the catalogue of the engine's first file format the
# tests keep, and, with a DSKUTIL of an ordinary build (a fuzz build cannot link one), catalogue
# files it makes: an empty one, and one with disk images of IMAGES added root only and read whole.
set -eu
images=$1 corpus=$2 dskutil=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$corpus"
cp "$root/tests/platform/engine/fixtures/earlier_layout.dbf" "$corpus/seed-earlier-layout.dbf"
[ -n "$dskutil" ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dskutil" create "$work/empty.dbf"
cp "$work/empty.dbf" "$corpus/seed-empty.dbf"
"$dskutil" create "$work/disks.dbf"
for image in "$images"/fat12-4k.img "$images"/fat12-unlabelled.img; do
  "$dskutil" add --catalog="$work/disks.dbf" --root-only --label-from-name "$image" >/dev/null || true
done
"$dskutil" add --catalog="$work/disks.dbf" --label-from-name "$images/fat32.img" >/dev/null || true
cp "$work/disks.dbf" "$corpus/seed-disks.dbf"
