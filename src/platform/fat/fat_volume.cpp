#include "platform/fat/fat_volume.h"

#include <algorithm>

namespace pc::fat {

namespace {

constexpr uint32_t BOOT_BYTES = 512;
constexpr uint32_t FAT12_LIMIT = 4085;   // fewer clusters than this: FAT12
constexpr uint32_t FAT16_LIMIT = 65525;  // fewer than this: FAT16; otherwise FAT32

bool power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// FAT entries the FAT's sectors can hold.
uint64_t fat_capacity(FatType type, uint64_t fat_bytes) {
    switch (type) {
    case FatType::fat12: return fat_bytes * 2 / 3;
    case FatType::fat16: return fat_bytes / 2;
    case FatType::fat32: return fat_bytes / 4;
    }
    return 0;
}

uint64_t sector_byte(const Volume& v, uint64_t sector) { return sector * v.sector_size; }

uint64_t cluster_sector(const Volume& v, uint32_t cluster) {
    return v.data_start + static_cast<uint64_t>(cluster - 2) * v.cluster_sectors;
}

// The FAT32 backup boot sector's label field, when that sector lies in the reserved area and
// carries the extended BPB too; 0 otherwise.
uint64_t backup_label(const Volume& v, const uint8_t* boot, uint32_t reserved) {
    uint32_t backup = get(boot, boot_sector::BACKUP_BOOT_SECTOR);
    if (backup == 0 || backup >= reserved) return 0;
    uint8_t signature = 0;
    uint64_t at = sector_byte(v, backup);
    if (read_bytes(v, at + FAT32_EXTENDED.signature.offset, &signature, FAT32_EXTENDED.signature.size) != Status::ok ||
        signature != EXTENDED_SIGNATURE)
        return 0;
    return at + FAT32_EXTENDED.label.offset;
}

// Points `bytes` at the cache slot holding FAT sector `sector`, read into the older slot when
// neither holds it.
Status fat_sector(const Volume& v, uint64_t sector, const uint8_t*& bytes) {
    FatSectors& cache = v.fat_sectors;
    for (uint32_t slot = 0; slot < FatSectors::SLOTS; ++slot) {
        if (cache.loaded[slot] && cache.sector[slot] == sector) {
            cache.newest = slot;
            bytes = cache.bytes[slot];
            return Status::ok;
        }
    }
    uint32_t slot = (cache.newest + 1) % FatSectors::SLOTS;
    cache.loaded[slot] = false;
    Status s = read_bytes(v, sector_byte(v, sector), cache.bytes[slot], v.sector_size);
    if (s != Status::ok) return s;
    cache.sector[slot] = sector;
    cache.loaded[slot] = true;
    cache.newest = slot;
    bytes = cache.bytes[slot];
    return Status::ok;
}

// Reads `length` bytes of the FAT at byte `offset` through the cache; they may span two sectors.
Status read_fat(const Volume& v, uint64_t offset, uint8_t* buffer, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t* sector = nullptr;
        Status s = fat_sector(v, (offset + i) / v.sector_size, sector);
        if (s != Status::ok) return s;
        buffer[i] = sector[(offset + i) % v.sector_size];
    }
    return Status::ok;
}

}  // namespace

Status read_bytes(const Volume& v, uint64_t offset, uint8_t* buffer, uint32_t length) {
    if (offset > v.size || length > v.size - offset) return Status::failure;
    if (offset > v.source.size || length > v.source.size - offset) return Status::missing;
    return v.source.read(v.source.context, offset, buffer, length) ? Status::ok : Status::failure;
}

namespace {

// The checks of mount, each with the rule it stands for.
Refusal check_boot_sector(Volume& v) {
    namespace b = boot_sector;
    uint8_t boot[BOOT_BYTES];
    if (read_bytes(v, 0, boot, BOOT_BYTES) != Status::ok) return Refusal::unreadable_boot_sector;

    uint32_t sector_size = get(boot, b::BYTES_PER_SECTOR);
    uint32_t cluster_sectors = get(boot, b::SECTORS_PER_CLUSTER);
    uint32_t reserved = get(boot, b::RESERVED_SECTORS);
    uint32_t fat_count = get(boot, b::FAT_COUNT);
    uint32_t root_entries = get(boot, b::ROOT_ENTRIES);
    uint32_t total16 = get(boot, b::TOTAL_SECTORS_16);
    uint32_t media = get(boot, b::MEDIA);
    uint32_t fat16_size = get(boot, b::FAT_SIZE_16);
    uint32_t total32 = get(boot, b::TOTAL_SECTORS_32);
    uint32_t fat_size = fat16_size != 0 ? fat16_size : get(boot, b::FAT_SIZE_32);
    uint64_t total = total16 != 0 ? total16 : total32;

    if (!power_of_two(sector_size) || sector_size < 512 || sector_size > MAX_SECTOR_SIZE)
        return Refusal::bytes_per_sector;
    if (!power_of_two(cluster_sectors)) return Refusal::sectors_per_cluster;
    if (reserved == 0) return Refusal::reserved_sectors;
    if (fat_count != 1 && fat_count != 2) return Refusal::fat_count;
    if (fat_size == 0) return Refusal::fat_size;
    if (media != 0xF0 && media < 0xF8) return Refusal::media;
    if (root_entries * ENTRY_SIZE % sector_size != 0) return Refusal::root_entries;
    if (total == 0) return Refusal::total_sectors;

    uint64_t root_start = reserved + static_cast<uint64_t>(fat_count) * fat_size;
    uint64_t data_start = root_start + root_entries * ENTRY_SIZE / sector_size;
    if (data_start >= total) return Refusal::data_area;
    uint64_t clusters = (total - data_start) / cluster_sectors;
    if (clusters == 0) return Refusal::cluster_count;

    v.type = clusters < FAT12_LIMIT ? FatType::fat12 : clusters < FAT16_LIMIT ? FatType::fat16 : FatType::fat32;
    // The BPB's layout must agree with the type the cluster count gives.
    bool fat32_layout = fat16_size == 0 && root_entries == 0;
    bool fat16_layout = fat16_size != 0 && root_entries != 0;
    if (v.type == FatType::fat32 ? !fat32_layout : !fat16_layout) return Refusal::layout;

    // A FAT too small for the data area limits the clusters to those it can describe: at least
    // 128, for a FAT has a sector of 512 bytes or more.
    uint64_t described = fat_capacity(v.type, static_cast<uint64_t>(fat_size) * sector_size);
    clusters = std::min(clusters, described - 2);

    v.sector_size = sector_size;
    v.cluster_sectors = cluster_sectors;
    v.fat_start = reserved;
    v.root_start = static_cast<uint32_t>(root_start);
    v.root_entries = root_entries;
    v.data_start = static_cast<uint32_t>(data_start);
    v.cluster_count = static_cast<uint32_t>(clusters);
    v.size = total * sector_size;

    if (v.type == FatType::fat32) {
        v.root_cluster = get(boot, b::ROOT_CLUSTER);
        if (!valid_cluster(v, v.root_cluster)) return Refusal::root_cluster;
        if (get(boot, FAT32_EXTENDED.signature) == EXTENDED_SIGNATURE) v.label_offset = FAT32_EXTENDED.label.offset;
        v.backup_label_offset = backup_label(v, boot, reserved);
    } else if (get(boot, FAT16_EXTENDED.signature) == EXTENDED_SIGNATURE) {
        v.label_offset = FAT16_EXTENDED.label.offset;
    }
    return Refusal::none;
}

// DOS 1.x wrote no parameter block: it knew four layouts of 512-byte sectors, one reserved sector
// and two FATs, and told them apart by the media byte that starts the first FAT (followed by two
// FFh bytes); the image's size must be that layout's.
struct Dos1Layout {
    uint8_t media;
    uint32_t total_sectors, cluster_sectors, fat_sectors, root_entries;
};
constexpr Dos1Layout DOS1_LAYOUTS[] = {
    {0xFE, 320, 1, 1, 64},   // 160K: one side, 8 sectors a track
    {0xFC, 360, 1, 2, 64},   // 180K: one side, 9 sectors a track
    {0xFF, 640, 2, 1, 112},  // 320K: two sides, 8 sectors a track
    {0xFD, 720, 2, 2, 112},  // 360K: two sides, 9 sectors a track
};
constexpr uint32_t DOS1_SECTOR_SIZE = 512;
constexpr uint32_t DOS1_RESERVED = 1;
constexpr uint32_t DOS1_FAT_COUNT = 2;

// For a boot sector whose parameter block was refused: the DOS 1.x layout its first FAT and its
// size give, if any.
bool mount_dos1(Volume& v) {
    uint8_t fat_start[3];
    if (read_bytes(v, DOS1_RESERVED * DOS1_SECTOR_SIZE, fat_start, sizeof fat_start) != Status::ok) return false;
    for (const Dos1Layout& l : DOS1_LAYOUTS) {
        if (fat_start[0] != l.media || fat_start[1] != 0xFF || fat_start[2] != 0xFF ||
            v.source.size != uint64_t{l.total_sectors} * DOS1_SECTOR_SIZE)
            continue;
        v.type = FatType::fat12;
        v.sector_size = DOS1_SECTOR_SIZE;
        v.cluster_sectors = l.cluster_sectors;
        v.fat_start = DOS1_RESERVED;
        v.root_start = DOS1_RESERVED + DOS1_FAT_COUNT * l.fat_sectors;
        v.root_entries = l.root_entries;
        v.data_start = v.root_start + l.root_entries * ENTRY_SIZE / DOS1_SECTOR_SIZE;
        v.cluster_count = (l.total_sectors - v.data_start) / l.cluster_sectors;
        v.size = v.source.size;
        return true;  // no label field and no serial: DOS 1.x had neither
    }
    return false;
}

}  // namespace

Status mount(const ByteSource& source, Volume& v, Refusal* refusal) {
    v = Volume{};
    v.source = source;
    v.size = source.size;  // until the boot sector gives the volume's own
    Refusal why = check_boot_sector(v);
    if (why != Refusal::none && why != Refusal::unreadable_boot_sector) {
        v = Volume{};
        v.source = source;
        v.size = source.size;
        if (mount_dos1(v)) why = Refusal::none;
    }
    if (refusal != nullptr) *refusal = why;
    return why == Refusal::none ? Status::ok : Status::failure;
}

Status next_cluster(const Volume& v, uint32_t cluster, uint32_t& next) {
    if (!valid_cluster(v, cluster)) return Status::failure;
    uint64_t fat = sector_byte(v, v.fat_start);
    uint8_t bytes[4] = {};
    uint32_t value = 0;
    uint32_t end_mark = 0;
    switch (v.type) {
    case FatType::fat12:
        if (Status s = read_fat(v, fat + cluster + cluster / 2, bytes, 2); s != Status::ok) return s;
        end_mark = 0x0FF8;
        break;
    case FatType::fat16:
        if (Status s = read_fat(v, fat + static_cast<uint64_t>(cluster) * 2, bytes, 2); s != Status::ok) return s;
        end_mark = 0xFFF8;
        break;
    case FatType::fat32:
        if (Status s = read_fat(v, fat + static_cast<uint64_t>(cluster) * 4, bytes, 4); s != Status::ok) return s;
        end_mark = 0x0FFFFFF8;
        break;
    }
    value = fat_entry_value(v.type, bytes, cluster);
    if (value >= end_mark) return Status::end;
    if (!valid_cluster(v, value)) return Status::broken;  // free, reserved, bad or outside the volume
    next = value;
    return Status::ok;
}

uint32_t root_directory(const Volume& v) { return v.type == FatType::fat32 ? v.root_cluster : 0; }

uint64_t root_sector(const Volume& v) {
    return v.type == FatType::fat32 ? cluster_sector(v, v.root_cluster) : v.root_start;
}

Status open_directory(const Volume& v, uint32_t first_cluster, uint32_t index, DirectoryCursor& c) {
    c.first_cluster = first_cluster;
    c.index = index;
    c.chain_length = 0;
    c.broken = false;
    c.sector_loaded = false;
    if (first_cluster == 0) {
        if (v.type == FatType::fat32) return Status::failure;
        c.entry_limit = v.root_entries;
        return Status::ok;
    }
    // Walk the chain as far as a directory can reach, and refuse a chain that comes back on itself;
    // a break ends the directory there, as DOS reading it entry by entry would find.
    uint32_t cluster_entries = v.cluster_sectors * (v.sector_size / ENTRY_SIZE);
    uint32_t reach = (MAX_DIRECTORY_ENTRIES + cluster_entries - 1) / cluster_entries;
    uint32_t cluster = first_cluster;
    if (!valid_cluster(v, cluster)) return Status::failure;
    for (;;) {
        c.chain[c.chain_length++] = cluster;
        if (c.chain_length == reach || c.chain_length > v.cluster_count) break;
        Status s = next_cluster(v, cluster, cluster);
        if (s == Status::end) break;
        if (s == Status::broken) {
            c.broken = true;
            break;
        }
        if (s != Status::ok) return s;
    }
    uint32_t sorted[MAX_DIRECTORY_CLUSTERS];
    std::copy(c.chain, c.chain + c.chain_length, sorted);
    std::sort(sorted, sorted + c.chain_length);
    if (std::adjacent_find(sorted, sorted + c.chain_length) != sorted + c.chain_length) return Status::failure;
    c.entry_limit = static_cast<uint32_t>(
        std::min<uint64_t>(MAX_DIRECTORY_ENTRIES, static_cast<uint64_t>(c.chain_length) * cluster_entries));
    return Status::ok;
}

Status read_entry(const Volume& v, DirectoryCursor& c, uint8_t*& entry) {
    if (c.index >= c.entry_limit) return c.broken ? Status::broken : Status::end;
    uint32_t sector_entries = v.sector_size / ENTRY_SIZE;
    uint64_t sector = 0;
    if (c.first_cluster == 0) {
        sector = v.root_start + c.index / sector_entries;
    } else {
        uint32_t cluster_entries = v.cluster_sectors * sector_entries;
        uint32_t in_cluster = c.index % cluster_entries;
        sector = cluster_sector(v, c.chain[c.index / cluster_entries]) + in_cluster / sector_entries;
    }
    uint64_t offset = sector_byte(v, sector);
    if (!c.sector_loaded || c.sector_offset != offset) {
        c.sector_loaded = false;
        if (Status s = read_bytes(v, offset, c.sector, v.sector_size); s != Status::ok) return s;
        c.sector_offset = offset;
        c.sector_loaded = true;
    }
    entry = c.sector + (c.index % sector_entries) * ENTRY_SIZE;
    ++c.index;
    return Status::ok;
}

bool valid_cluster(const Volume& v, uint32_t cluster) { return cluster >= 2 && cluster - 2 < v.cluster_count; }

uint64_t cluster_offset(const Volume& v, uint32_t cluster) { return sector_byte(v, cluster_sector(v, cluster)); }

uint32_t fat_entry_value(FatType type, const uint8_t* entry, uint32_t cluster) {
    switch (type) {
    case FatType::fat12: return (cluster & 1) ? get16(entry) >> 4 : get16(entry) & 0x0FFF;
    case FatType::fat16: return get16(entry);
    case FatType::fat32: return get32(entry) & 0x0FFFFFFF;
    }
    return 0;
}

}  // namespace pc::fat
