// Archives met on a disk read whole: each file's first bytes are looked at as the walk reads its
// content; one that holds an archive (by content) is kept in memory (up to ARCHIVE_HOLD_LIMIT,
// past which it is not listed) and listed when its content ends. Its members then become deep
// entries right after the archive's own, named under its path ("\GAMES\DOOM.ZIP\DOOM.EXE"); a
// damaged archive's own entry is marked damaged. On unless switched off for the run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive_kind.h"
#include "archive_member.h"
#include "deep_disk.h"

// dskutil add --no-archives switches the listing off for the run.
void set_archive_listing(bool on);
bool archive_listing();

struct ArchiveCollector {
    std::vector<uint8_t> held;  // the current file's bytes while it may be, or is, an archive
    ArchiveKind kind = ArchiveKind::none;
    bool looking = false;       // its first bytes are still being gathered
    bool too_big = false;
    std::map<uint32_t, ArchiveListing> listings;  // by the archive's entry index
};

void collect_begin(ArchiveCollector& c);
void collect_bytes(ArchiveCollector& c, const uint8_t* data, uint32_t length);
void collect_end(ArchiveCollector& c, uint32_t entry);

// When entry `index` (just appended to `entries`) is an archive that was listed: marks it damaged
// if the archive is, appends its members after it and its warnings (each after its path).
void append_members(const ArchiveCollector& c, uint32_t index, std::vector<DeepEntry>& entries,
                    std::vector<std::string>& warnings);
