// What an archive lister gives: the members an archive lists, in its order, with what the archive
// stores of each (name, size, DOS date and time, attributes, CRC-32) and the checksums of those
// whose content was unpacked, and whether the archive was damaged before its end. The limits
// that bound the work an archive may cause are here too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "deep_disk.h"

// An archive file's bytes are held in memory up to this size; a bigger one is not listed.
constexpr uint64_t ARCHIVE_HOLD_LIMIT = uint64_t{64} << 20;
// A member is unpacked (for its checksums, or to list it as an archive) only up to this size and
// this ratio of its size to its archive's.
constexpr uint64_t MEMBER_UNPACK_LIMIT = uint64_t{64} << 20;
constexpr uint64_t MEMBER_RATIO_LIMIT = 1000;
// All unpacking for one archive on the disk (its nested archives included) stops past this.
constexpr uint64_t ARCHIVE_UNPACK_BUDGET = uint64_t{256} << 20;
// Members listed of one archive; the rest are left out with a warning.
constexpr size_t ARCHIVE_MEMBER_LIMIT = 65536;
constexpr const char* MEMBER_LIMIT_WARNING = "it has more than 65536 members; the rest are left out";
constexpr const char* UNSUPPORTED_METHOD_WARNING =
    "members packed with a method libarchive does not unpack are listed without their checksums";
constexpr const char* UNPACK_LIMITS_WARNING =
    "members past the unpacking limits (64 MiB, 1000 times the archive's size, 256 MiB in all) are listed "
    "without their checksums";

constexpr uint8_t DOS_READ_ONLY = 0x01;
constexpr uint8_t DOS_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTRIBUTE_BITS = 0x37;  // read-only, hidden, system, directory, archive

struct ArchiveMember {
    // The name as stored, with '\' for '/' and a directory's trailing separator dropped; a member
    // of a nested archive is "INNER.ZIP\NAME". Never resolved: ".." is only part of a name.
    std::string path;
    uint64_t size;
    uint16_t date, time;  // as DOS keeps them; 0 when the archive stores no time
    uint8_t attributes;
    bool has_crc32;       // the archive's stored CRC-32, or one computed from the unpacked content
    uint32_t crc32;
    bool has_sha256;      // its content was unpacked whole
    uint8_t sha256[SHA256_SIZE];
    bool damaged;         // its content failed the archive's own check, or (a nested archive) broke
};

struct ArchiveListing {
    std::vector<ArchiveMember> members;
    bool damaged = false;               // it broke before its end, or a member failed its check
    std::string damage;                 // the first damage found, for the warning
    std::vector<std::string> warnings;  // each a sentence about the archive, without its path
};

// Marks the listing damaged; the first damage is the one told.
inline void mark_damaged(ArchiveListing& listing, const std::string& what) {
    if (!listing.damaged) listing.damage = what;
    listing.damaged = true;
}

// The unpacking left for an archive on the disk, shared by its nested archives.
struct UnpackBudget {
    uint64_t left = ARCHIVE_UNPACK_BUDGET;
    bool told = false;  // the warning that members were left packed was given
};
