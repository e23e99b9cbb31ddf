// A floppy image container (ImageDisk, TeleDisk, CopyQM, CPCEMU and extended DSK, ApriDisk)
// decoded through libdsk into the raw image of its sectors, in the order DOS numbers them
// (cylinder, head, sector). libdsk reads files by name: the container's bytes are handed to it in
// an anonymous memory file, so that what it reads is what was probed, and nothing touches the disk.
// libdsk runs in a child process that hands the raw image back in another memory file: a damaged
// container that crashes or hangs one of its drivers is refused, and the program goes on. A
// sector the container holds no data for reads as zeros and is counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/content_kind.h"
#include "platform/media/medium.h"

namespace pc::media {

struct DecodedFloppy {
    std::vector<uint8_t> image;
    uint32_t missing_sectors = 0;
};

// False, with `why`, when libdsk refuses the container or its raw image would pass
// limits.container_bytes.
bool decode_floppy_container(const std::vector<uint8_t>& container, ContentKind kind, const Limits& limits,
                             DecodedFloppy& floppy, std::string& why);

}  // namespace pc::media
