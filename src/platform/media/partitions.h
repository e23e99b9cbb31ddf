// The partition table of a partitioned hard-disk image: an MBR with its four primary entries and
// the logical partitions of an extended one (numbered from 5, as fdisk numbers them), or a GPT
// behind a protective MBR. Every field is checked against the source; a table that does not hold
// together is no table.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace pc::media {

constexpr uint32_t TABLE_SECTOR_SIZE = 512;

struct Partition {
    uint32_t number;  // 1 up
    uint64_t offset;  // bytes from the start of the image
    uint64_t size;    // bytes, cut to what the image holds
    bool fat;         // its type says FAT (MBR types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh and their hidden forms;
                      // GPT's basic data partition)
};

enum class PartitionTable : uint8_t { none, mbr, gpt };

// The partitions of `source` in the order of their numbers; none when sector 0 holds no table.
PartitionTable read_partitions(const fat::ByteSource& source, std::vector<Partition>& partitions);

}  // namespace pc::media
