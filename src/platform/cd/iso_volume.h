// An ISO 9660 volume read through a byte source: the volume descriptors from block 16 on (the
// primary one, a Joliet supplementary one, up to the set terminator), and directories read record
// by record. Only 2048-byte logical blocks are taken. A both-endian number is taken from its
// little-endian half and must agree with its big-endian half. Pure, like the FAT reader: every
// field is checked, nothing is read outside the source or the volume, a read past the end of a
// source cut short is Status::missing for that read alone.
#pragma once
#include <cstdint>
#include <string>

#include "platform/cd/iso_layouts.h"
#include "platform/fat/fat_volume.h"

namespace pc::cd {

using fat::ByteSource;
using fat::Status;

constexpr uint32_t VOLUME_ID_LENGTH = descriptor::VOLUME_ID.size;

// A directory's bytes: its first block and its length.
struct Extent {
    uint32_t block;
    uint32_t size;
};

struct Volume {
    ByteSource source;
    uint32_t space_blocks;  // the volume's size in blocks, as its primary descriptor gives it
    Extent root;            // the primary hierarchy's root
    uint8_t root_date[record::DATE.size];  // the root's recording date
    bool joliet;            // a Joliet supplementary descriptor was found
    Extent joliet_root;     // the Joliet hierarchy's root (the same files under UCS-2 names)
    char volume_id[VOLUME_ID_LENGTH + 1];  // the primary volume identifier, trailing blanks dropped
};

enum class Refusal : uint8_t {
    none,
    unreadable,          // the source holds no descriptor at block 16
    no_primary,          // the descriptors end (or stop making sense) before a primary one
    both_endian,         // a number's two halves disagree
    block_size,          // a logical block size other than 2048
    space_size,          // a volume of no blocks, or one that ends before its own descriptors
    root_record,         // the root's record is no directory, or lies outside the volume
};

// Reads and checks the descriptors; Status::failure with `refusal` (when given) saying why.
Status mount(const ByteSource& source, Volume& volume, Refusal* refusal = nullptr);

// Whether the source holds less than the volume.
inline bool source_is_short(const Volume& v) { return v.source.size < uint64_t{v.space_blocks} * BLOCK_SIZE; }

// Reads `length` bytes at byte `offset` of the volume: failure when any lies outside the volume
// or the read fails, missing when any lies past the end of a short source.
Status read_bytes(const Volume& volume, uint64_t offset, uint8_t* buffer, uint32_t length);

// Whether all of `extent`'s blocks lie inside a volume of `space_blocks`.
bool inside_volume(const Extent& extent, uint32_t space_blocks);

// A both-endian number of `size` 8 (32 bits) or 4 (16 bits) at `base`; false when its halves disagree.
bool both_endian(const uint8_t* base, Field field, uint32_t& value);

// One directory record, checked.
struct Record {
    Extent data;     // where the file section's bytes are (after its extended attributes)
    uint8_t flags;
    uint8_t date[record::DATE.size];
    uint8_t name_length;
    uint8_t name[255];
    bool self() const { return name_length == 1 && name[0] == record::SELF; }
    bool parent() const { return name_length == 1 && name[0] == record::PARENT; }
};

// A place in a directory, with the block that holds it.
struct DirectoryReader {
    Extent directory;
    uint32_t offset;        // of the next record, from the directory's start
    uint32_t loaded_block;  // the directory's block in `block`; UINT32_MAX: none
    uint8_t block[BLOCK_SIZE];
};

void open_directory(const Extent& directory, DirectoryReader& reader);

// The next record: Status::end past the directory's last; failure at a record that breaks the
// rules (too short for its name, across a block's end, a both-endian mismatch) or cannot be
// read, and missing past the end of a short source. A record's length is
// at least 34 bytes and a zero length skips to the next block, so the reader only moves forward.
Status next_record(const Volume& volume, DirectoryReader& reader, Record& record);

}  // namespace pc::cd
