#!/usr/bin/env bash
# Builds the benchmarks and runs, one after another, those that measure the programs at
# collection scale against their peers in the same run: find and dups (plocate, sqlite3), F1 of
# big roots (mdir), add of 1,000 floppies (the mdir loop, sha256sum and openssl), add of ImageDisk
# files (dsktrans), F6 and F7 (the sqlite3 shell), the catalogue's bytes per entry (a plain
# table), a message box's bytes (a full repaint), frames of scattered changes (a full repaint's
# time) and both programs at 1,000,000 and 5,000,000
# entries. Each prints its own ratios and targets. It takes about half an hour and some
# gigabytes in the temporary folder; --quick leaves out the 5,000,000 entries.
# Usage: scripts/bench.sh [--quick] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
build=${1:-$root/build}
"$root/scripts/deps.sh"
for tool in plocate plocate-build; do
    command -v "$tool" >/dev/null || { echo "bench.sh: $tool is needed (apt-get install plocate)" >&2; exit 1; }
done
"$root/scripts/build.sh" "$build" -DDSKLOG_BENCH=ON
run() {
    echo "== $*"
    "$build/bench/$@"
}
run dskutil/find_bench
run disk/disk_bench
run add/add_bench
run media/imd_add_bench
run terminal/listing_bench
run report/report_bench
run engine/engine_bench
run terminal/box_bytes
run terminal/terminal_sparse_frames
if [ $quick -eq 0 ]; then run report/scale_bench; fi
