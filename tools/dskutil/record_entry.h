// A catalogue record (an entry of a disk's root, as dsklog keeps it) as a deep entry, so that
// root-only disks are grouped and compared as disks read whole are.
#pragma once
#include "deep_disk.h"
#include "store/catalog_record.h"

// Its path ("\NAME.EXT", in the record's bytes), attributes, size, date and time; no checksums.
DeepEntry record_entry(const CatalogRecord& record);
