// What a mounted volume says of itself, beside its files: the serial number of its extended boot
// record, the OEM name, the FAT type and geometry, and its capacity and free space as the FAT
// counts them (clusters times the cluster size).
#pragma once
#include <cstdint>

#include "platform/fat/fat_volume.h"

namespace pc::fat {

struct DiskFacts {
    bool has_serial;  // the extended boot record is there
    uint32_t serial;
    char oem_name[boot_sector::OEM_NAME.size + 1];  // trailing blanks dropped, terminated
    FatType type;
    uint32_t bytes_per_sector;
    uint32_t cluster_size;  // bytes
    uint64_t capacity;      // all clusters
    uint64_t free_bytes;    // the clusters the FAT marks free; a FAT sector that cannot be read counts none
};

// Status::ok, or the boot sector's read failure.
Status read_disk_facts(const Volume& volume, DiskFacts& facts);

// "FAT12", "FAT16", "FAT32".
const char* fat_type_name(FatType type);

}  // namespace pc::fat
