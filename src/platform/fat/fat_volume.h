// A FAT12, FAT16 or FAT32 volume read through a byte source: the boot sector checked field by field,
// the FAT's cluster chains, and directories read entry by entry. Pure: no file, no DOS, no machine.
// Every fault of the volume (a bad field, a cluster outside the volume, a loop, a failed read) is
// Status::failure; nothing is ever read outside the source. A source shorter than its volume (a
// dump cut short) mounts: a read past its end is Status::missing, for that read alone. A volume
// keeps the FAT sectors it read last, so it must be mounted afresh whenever its source may have
// changed.
#pragma once
#include <cstdint>

#include "platform/fat/fat_layouts.h"

namespace pc::fat {

constexpr uint32_t MAX_SECTOR_SIZE = 4096;
// DOS numbers a directory's entries in 16 bits; entries beyond are never seen.
constexpr uint32_t MAX_DIRECTORY_ENTRIES = 65536;
// The most clusters a directory of MAX_DIRECTORY_ENTRIES can span (512-byte one-sector clusters).
constexpr uint32_t MAX_DIRECTORY_CLUSTERS = MAX_DIRECTORY_ENTRIES / (512 / ENTRY_SIZE);

struct ByteSource {
    // Fills `length` bytes from `offset`; false when they cannot all be read.
    bool (*read)(void* context, uint64_t offset, uint8_t* buffer, uint32_t length);
    void* context;
    uint64_t size;  // bytes the source holds
};

enum class Status : uint8_t {
    ok,
    end,
    failure,
    missing,  // the bytes belong to the volume but lie past the end of its source
    broken,   // a cluster chain leads to a free, reserved or bad cluster, or out of the volume
};
enum class FatType : uint8_t { fat12, fat16, fat32 };

// The FAT sectors read last: a chain of consecutive clusters costs one read per FAT sector. Two
// slots, so that a FAT12 entry across a sector boundary needs no second read of either sector.
struct FatSectors {
    static constexpr uint32_t SLOTS = 2;
    uint64_t sector[SLOTS];  // the sector number each slot holds
    bool loaded[SLOTS];
    uint32_t newest;  // the slot filled or used last
    uint8_t bytes[SLOTS][MAX_SECTOR_SIZE];
};

struct Volume {
    ByteSource source;
    FatType type;
    uint32_t sector_size;
    uint32_t cluster_sectors;
    uint32_t fat_start;      // first sector of the first FAT
    uint32_t root_start;     // first sector of the fixed root (FAT12, FAT16)
    uint32_t root_entries;   // entries of the fixed root; 0 on FAT32
    uint32_t data_start;     // first sector of cluster 2
    uint32_t cluster_count;  // clusters 2 .. cluster_count + 1 exist
    uint32_t root_cluster;   // first cluster of the root on FAT32; 0 otherwise
    uint32_t label_offset;         // byte offset of the boot sector's label field; 0: none
    uint64_t backup_label_offset;  // the same field in the FAT32 backup boot sector; 0: none
    uint64_t size;                 // bytes of the volume as its boot sector gives them
    mutable FatSectors fat_sectors;  // a cache of reads only: the volume reads as the same volume
};

// Which rule of the boot sector refused a volume (for tests and diagnostics: DOS sees a general
// failure whatever the rule).
enum class Refusal : uint8_t {
    none,
    unreadable_boot_sector,  // the source holds no whole boot sector
    bytes_per_sector,        // not a power of two from 512 to MAX_SECTOR_SIZE
    sectors_per_cluster,     // not a power of two
    reserved_sectors,        // none: the boot sector itself is reserved
    fat_count,               // neither 1 nor 2
    fat_size,                // a FAT of no sectors
    media,                   // neither F0h nor F8h..FFh
    root_entries,            // the fixed root does not fill whole sectors
    total_sectors,           // none
    data_area,               // the reserved sectors, FATs and root leave no sector for data
    cluster_count,           // the data area holds no whole cluster
    layout,                  // the BPB's layout is not that of the type the cluster count gives
    root_cluster,            // the FAT32 root's first cluster is outside the volume
};

// Reads and checks the boot sector; Status::failure when a rule refused it, with `refusal`
// (when given) saying which. A boot sector without a parameter block mounts as the DOS 1.x disk
// (160K, 180K, 320K or 360K) that the media byte in its first FAT and the source's size name.
Status mount(const ByteSource& source, Volume& volume, Refusal* refusal = nullptr);

// Whether the source holds less than the volume.
inline bool source_is_short(const Volume& volume) { return volume.source.size < volume.size; }

// Reads `length` bytes at `offset` of the volume: failure when any lies outside it or the read
// fails, missing when any lies past the end of a short source.
Status read_bytes(const Volume& volume, uint64_t offset, uint8_t* buffer, uint32_t length);

// Whether `cluster` names a data cluster of the volume.
bool valid_cluster(const Volume& volume, uint32_t cluster);
// The byte offset of a data cluster's first byte within the volume.
uint64_t cluster_offset(const Volume& volume, uint32_t cluster);
// The value of a FAT entry from its bytes (`entry` points at the byte that holds its start; a
// FAT12 entry takes a byte and a half, the top four bits of a FAT32 entry are not its value).
uint32_t fat_entry_value(FatType type, const uint8_t* entry, uint32_t cluster);

// The FAT entry of `cluster`: the next cluster of its chain, Status::end at the chain's end, or
// Status::broken when the entry names no cluster a chain can go on to.
Status next_cluster(const Volume& volume, uint32_t cluster, uint32_t& next);

// A directory is named by its first cluster; 0 is the fixed root of FAT12 and FAT16.
uint32_t root_directory(const Volume& volume);
// The number of the root directory's first sector.
uint64_t root_sector(const Volume& volume);

// A position in a directory, with the sector that holds it. The directory's cluster chain is
// walked and checked once, when the cursor is opened. A chain that breaks (as DOS reads it) holds
// the entries of its clusters before the break.
struct DirectoryCursor {
    uint32_t first_cluster;
    uint32_t index;           // the entry read_entry reads next
    uint32_t entry_limit;     // entries the directory has (up to MAX_DIRECTORY_ENTRIES)
    bool broken;              // the chain broke after entry_limit entries
    uint32_t chain_length;
    uint32_t chain[MAX_DIRECTORY_CLUSTERS];
    uint64_t sector_offset;   // byte offset of `sector` in the volume
    bool sector_loaded;
    uint8_t sector[MAX_SECTOR_SIZE];
};

// Opens `first_cluster`'s directory at entry `index`.
Status open_directory(const Volume& volume, uint32_t first_cluster, uint32_t index, DirectoryCursor& cursor);

// Points `entry` at the raw 32 bytes of entry cursor.index (inside cursor.sector) and advances.
// Status::end past the directory's last entry; Status::broken there when its chain broke.
Status read_entry(const Volume& volume, DirectoryCursor& cursor, uint8_t*& entry);

}  // namespace pc::fat
