// A new volume label as DOS creates it: an entry with attribute 28h in the first free slot of the
// root directory, and the same 11 characters in the boot sector's label field where there is one.
// Only planned here (the bytes to write and where); the caller writes them.
#pragma once
#include <cstdint>

#include "platform/fat/dos_names.h"
#include "platform/fat/fat_volume.h"

namespace pc::fat {

constexpr uint8_t LABEL_ATTRIBUTE = ATTR_VOLUME | ATTR_ARCHIVE;

// failure and missing as Status has them; a root whose chain broke is a failure too, for a label
// may stand past the break.
enum class LabelStatus : uint8_t { ok, exists, full, failure, missing };

struct LabelWrite {
    uint64_t sector_offset;  // the root directory sector that receives the entry
    uint32_t sector_size;
    uint8_t sector[MAX_SECTOR_SIZE];  // its new contents
    uint8_t name[NAME_LENGTH];
    uint32_t boot_label_offset;     // where `name` goes in the boot sector; 0: no label field
    uint64_t backup_label_offset;   // and in the FAT32 backup boot sector; 0: none
};

// Plans the label `name` with the DOS `time` and `date`. LabelStatus::exists when the root already
// has a label, full when it has no free slot.
LabelStatus plan_label(const Volume& volume, const uint8_t name[NAME_LENGTH], uint16_t time, uint16_t date,
                       LabelWrite& write);

}  // namespace pc::fat
