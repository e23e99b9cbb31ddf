// dskutil find: the entries that fit one of the patterns, each on its own line (or as CSV or
// JSON). Root-only disks are searched through their records by NAME.EXT; disks read whole through
// their deep rows, every directory's entries by NAME.EXT, long name, path, regular expression or
// content hash.
#pragma once
#include <regex.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "query.h"

enum class FindFormat { text, csv, json };

// The bytes find holds of the hits it sorts; more are sorted in runs in a temporary file.
constexpr size_t FIND_MEMORY = 16u << 20;

struct FindRequest {
    std::vector<const uint8_t*> patterns;  // NAME.EXT patterns, each PATTERN_LENGTH bytes
    const char* label;  // DiskLabel of the disks to look at, letters a to z in either case; nullptr: all
    std::vector<std::string> long_names = {};  // the words of `patterns`, for long names; empty: none
    std::vector<PathPattern> paths = {};
    std::vector<const regex_t*> regexes = {};  // over a full path (UTF-8) and a long name
    const ContentHash* hash = nullptr;  // only entries with this content (and fitting a pattern, if any)
    FindFormat format = FindFormat::text;
    size_t memory = FIND_MEMORY;
};

// Writes every entry that fits (once, also when it fits several patterns) to `out`: the records
// of root-only disks pattern after pattern, each in its key path's order (disk after disk for a
// label), then the entries of disks read whole, disk after disk in the order read. The number of
// entries written, or -1 when a read failed (`error` says why when the deep tables could not be
// read), or FIND_SPILL_FAILED when the temporary file for sorting the hits could not be made,
// written or read back (`error` says why; no entry has been written when it could not be made
// or written, and JSON's array is left open).
constexpr long FIND_SPILL_FAILED = -2;
long find_entries(uint8_t* position_block, const FindRequest& request, std::FILE* out, std::string* error = nullptr);
