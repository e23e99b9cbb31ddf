#!/bin/sh
# install.sh BUILD_DIR PREFIX: cmake --install of the build into PREFIX (emptied first), then the
# installed layout: both programs, both manual pages, the help file. The journeys run from there.
# A staged install names its prefix in the pages, not the stage.
set -u
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR PREFIX" >&2; exit 2; }
rm -rf "$2" || exit 1
cmake --install "$1" --prefix "$2" >/dev/null || { echo "FAIL: cmake --install failed" >&2; exit 1; }
for file in bin/dsklog bin/dskutil share/man/man1/dsklog.1 share/man/man1/dskutil.1 share/dsklog/dsklog.hlp; do
    [ -f "$2/$file" ] || { echo "FAIL: $file was not installed" >&2; exit 1; }
done
for program in dsklog dskutil; do
    [ -x "$2/bin/$program" ] || { echo "FAIL: bin/$program is not executable" >&2; exit 1; }
done
# A staged install (DESTDIR, as packagers make one) puts the files under the stage, while the pages
# name the prefix the files will have once the stage is unpacked.
stage=$2.staged
rm -rf "$stage" || exit 1
DESTDIR=$stage cmake --install "$1" --prefix /opt/dsklog >/dev/null || { echo "FAIL: staged cmake --install failed" >&2; exit 1; }
page=$stage/opt/dsklog/share/man/man1/dsklog.1
grep -q -F '/opt/dsklog/share/dsklog/dsklog.hlp' "$page" && ! grep -q -F "$stage" "$page" ||
    { echo "FAIL: the staged dsklog.1 does not name /opt/dsklog/share/dsklog/dsklog.hlp alone" >&2; exit 1; }
rm -rf "$stage"
echo "PASS: installed into $2"
