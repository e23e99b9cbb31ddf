// A disk's root records read straight from its volume, without the machine: the label and the
// 40-byte records that dsklog's scan makes of the root through find first and find next, made
// here with the same search, the same mask and the same record builder, so that worker threads
// can make them side by side. Only a clean read counts: a volume whose root cannot be read to
// its end (a short image, a broken chain, a failed read) is left to the machine, which reports
// such disks as dsklog does.
#pragma once
#include <vector>

#include "platform/fat/fat_volume.h"
#include "store/catalog_record.h"

struct RootScan {
    bool labelled;                       // the root holds a volume label
    char label[DISK_LABEL_SIZE + 1];     // as dsklog's label search reads it, terminated
    std::vector<CatalogRecord> records;  // in directory order, each under a blank label
};

// False when the volume is not read cleanly to the root's end; `scan` is then meaningless.
bool read_root_records(const pc::fat::Volume& volume, RootScan& scan);

// The records' label field set to the DiskLabel `label`.
void label_records(std::vector<CatalogRecord>& records, const char* label);
