// A CD-ROM read whole for the deep catalogue: the ISO 9660 reader's walk of its tree (8.3 paths,
// Joliet long names, content to the sink) and its facts as the deep tables keep a disk's:
// "ISO9660" or "ISO9660+Joliet" as its type, 2048-byte sectors, the volume space as its
// capacity, no free space, no serial, no OEM name.
#pragma once
#include "deep_disk.h"
#include "platform/fat/tree.h"

// Walks the CD-ROM on `source` into `tree` and fills `disk`'s facts; false when it holds none.
bool walk_cd(const pc::fat::ByteSource& source, const pc::fat::ContentSink* sink, DeepDisk& disk, pc::fat::Tree& tree);
