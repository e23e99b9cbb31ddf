// A disk read whole: what the deep catalogue keeps of it beside the records dsklog reads (the
// disk's identity and geometry, and every entry of every directory with its full path, long
// name and content checksums).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int SHA256_SIZE = 32;

struct DeepEntry {
    std::string path;       // the full DOS path: "\GAMES\DOOM\DOOM.EXE"
    std::string long_name;  // the VFAT long name in UTF-8; empty when there is none
    uint8_t attributes;     // the directory entry's attribute byte
    uint32_t size;
    uint16_t date, time;    // as DOS keeps them
    bool hashed;            // the checksums below were computed (a file, read through its chain)
    bool crc32_only;        // hashed, but only the CRC-32 is known (an archive member not unpacked)
    uint32_t crc32;
    uint8_t sha256[SHA256_SIZE];
    bool damaged;           // its chain is shorter than its size, or crosses another chain or itself
    bool archive_damaged;   // damaged only as an archive, or as a member of one (not by its chain)
};

struct DeepDisk {
    char label[12];         // the DiskLabel it is catalogued under, terminated
    bool has_serial;
    uint32_t serial;
    std::string oem_name;   // boot sector bytes 3 to 10, trailing blanks dropped
    std::string fat_type;   // "FAT12", "FAT16", "FAT32"
    uint16_t bytes_per_sector;
    uint32_t cluster_size;  // bytes
    uint64_t capacity, free_bytes;
    std::string image_path; // absolute
    uint64_t image_size;
    uint8_t image_sha256[SHA256_SIZE];
    std::vector<DeepEntry> entries;   // every directory's entries, each directory after its parent's
    std::vector<std::string> warnings;  // a directory cycle left out, nesting cut at 32 levels, ...
};
