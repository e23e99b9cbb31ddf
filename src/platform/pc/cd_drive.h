// A CD-ROM in a drive, as the CD-ROM extension served it to DOS programs: the root (the only
// directory a search here opens) read once when the disc is mounted, as FAT directory entries
// with the volume label first, so that find first, find next and the label search run over it
// with DOS's own name and attribute rules. The disc is read-only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/cd/dos_entries.h"
#include "platform/fat/directory_entries.h"

namespace pc {

struct CdDrive {
    cd::Volume volume;
    std::vector<cd::DosEntry> root;
    fat::Status root_status;  // how the root's read ended: the entries before a fault are kept
};

// Mounts the CD-ROM on `source` and reads its root; false when it holds none.
bool mount_cd(const fat::ByteSource& source, CdDrive& cd);

// What tells one disc from another: its primary volume descriptor (identifier, dates and all).
uint64_t cd_fingerprint(const CdDrive& cd);

// The first root entry from `index` on that `pattern` and `mask` select, as fat::find_from gives
// it; past the last, Status::end, or the fault that cut the root's read.
fat::Status search_cd(const CdDrive& cd, uint32_t index, const uint8_t pattern[fat::NAME_LENGTH], uint8_t mask,
                      fat::Found& found);

// The volume label's entry when `pattern` fits it.
fat::Status find_cd_label(const CdDrive& cd, const uint8_t pattern[fat::NAME_LENGTH], fat::Found& found);

}  // namespace pc
