// dskutil find: the entries whose NAME.EXT fits one of the patterns, each on its own line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "query.h"

struct FindRequest {
    std::vector<const uint8_t*> patterns;  // each PATTERN_LENGTH bytes
    const char* label;  // DiskLabel of the disks to look at, letters a to z in either case; nullptr: all
};

// Writes the line of every entry that fits (once, also when it fits several patterns) to `out`,
// pattern after pattern, each in its key path's order (disk after disk for a label). The number
// of entries written, or -1 when a read failed.
long find_entries(uint8_t* position_block, const FindRequest& request, std::FILE* out);
