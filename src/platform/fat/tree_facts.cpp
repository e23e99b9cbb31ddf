#include "platform/fat/tree_facts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc::fat {

namespace {

constexpr uint32_t BOOT_BYTES = 512;
constexpr uint32_t FREE_CLUSTER = 0;
constexpr uint32_t FAT_CHUNK = 64 * 1024;  // FAT bytes counted per read (a multiple of 2 and 4)

// The FAT's entries for clusters 2 .. cluster_count + 1 that are free. FAT12's entries straddle
// bytes, so its FAT (at most 6 KB) is read at once; the others in chunks of whole entries.
uint64_t free_clusters(const Volume& v) {
    uint64_t fat = static_cast<uint64_t>(v.fat_start) * v.sector_size;
    uint64_t entries = static_cast<uint64_t>(v.cluster_count) + 2;
    uint64_t count = 0;
    if (v.type == FatType::fat12) {
        std::vector<uint8_t> bytes((entries * 3 + 1) / 2 + 1);
        if (read_bytes(v, fat, bytes.data(), static_cast<uint32_t>(bytes.size() - 1)) != Status::ok) return 0;
        for (uint64_t n = 2; n < entries; ++n) {
            count += fat_entry_value(FatType::fat12, bytes.data() + n + n / 2, static_cast<uint32_t>(n)) == FREE_CLUSTER;
        }
        return count;
    }
    uint32_t entry_size = v.type == FatType::fat16 ? 2 : 4;
    std::vector<uint8_t> chunk(FAT_CHUNK);
    for (uint64_t first = 0; first < entries; first += FAT_CHUNK / entry_size) {
        uint64_t n = std::min<uint64_t>(FAT_CHUNK / entry_size, entries - first);
        if (read_bytes(v, fat + first * entry_size, chunk.data(), static_cast<uint32_t>(n * entry_size)) != Status::ok)
            break;
        for (uint64_t i = first < 2 ? 2 - first : 0; i < n; ++i) {
            const uint8_t* p = chunk.data() + i * entry_size;
            count += fat_entry_value(v.type, p, static_cast<uint32_t>(first + i)) == FREE_CLUSTER;
        }
    }
    return count;
}

}  // namespace

const char* fat_type_name(FatType type) {
    switch (type) {
    case FatType::fat12: return "FAT12";
    case FatType::fat16: return "FAT16";
    case FatType::fat32: return "FAT32";
    }
    return "FAT";
}

Status read_disk_facts(const Volume& v, DiskFacts& facts) {
    facts = DiskFacts{};
    uint8_t boot[BOOT_BYTES];
    if (Status s = read_bytes(v, 0, boot, BOOT_BYTES); s != Status::ok) return s;
    const ExtendedBootRecord& record = v.type == FatType::fat32 ? FAT32_EXTENDED : FAT16_EXTENDED;
    uint32_t signature = get(boot, record.signature);
    facts.has_serial = signature == EXTENDED_SIGNATURE || signature == SERIAL_ONLY_SIGNATURE;
    facts.serial = facts.has_serial ? get(boot, record.serial) : 0;
    std::memcpy(facts.oem_name, at(boot, boot_sector::OEM_NAME), boot_sector::OEM_NAME.size);
    for (int i = boot_sector::OEM_NAME.size - 1; i >= 0 && (facts.oem_name[i] == ' ' || facts.oem_name[i] == 0); --i)
        facts.oem_name[i] = 0;
    facts.type = v.type;
    facts.bytes_per_sector = v.sector_size;
    facts.cluster_size = v.sector_size * v.cluster_sectors;
    facts.capacity = static_cast<uint64_t>(v.cluster_count) * facts.cluster_size;
    facts.free_bytes = free_clusters(v) * facts.cluster_size;
    return Status::ok;
}

}  // namespace pc::fat
