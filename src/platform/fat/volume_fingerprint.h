// What tells one disk from another when its name and its file say nothing (a block device whose
// media were swapped, an image rewritten in the tick of its last change): a hash of the boot sector
// (with its serial number), the first FAT sector and the root directory's first sector.
#pragma once
#include <cstdint>

#include "platform/fat/fat_volume.h"

namespace pc::fat {

uint64_t volume_fingerprint(const Volume& volume);

}  // namespace pc::fat
