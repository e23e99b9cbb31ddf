// What a mounted CD-ROM says of itself beside its files: its kind ("ISO9660", or "ISO9660+Joliet"
// when it has Joliet names), 2048-byte sectors, and its capacity (the volume space). A CD has no
// serial number, no OEM name and no free space.
#pragma once
#include <cstdint>

#include "platform/cd/iso_volume.h"

namespace pc::cd {

struct DiskFacts {
    const char* kind;
    uint32_t bytes_per_sector;
    uint64_t capacity;  // bytes
};

DiskFacts disk_facts(const Volume& volume);

}  // namespace pc::cd
