// A floppy image container (ImageDisk, TeleDisk, CopyQM, CPCEMU and extended DSK, ApriDisk)
// decoded through libdsk into the raw image of its sectors, in the order DOS numbers them
// (cylinder, head, sector). libdsk runs in the floppy image reader, a small program of its own
// started without a fork of this one (which may have threads): it is handed the container in an
// anonymous memory file and hands the raw image back in another, so nothing touches the disk, and
// a damaged container that crashes or hangs one of libdsk's drivers is refused while the program
// goes on. A sector the container holds no data for reads as zeros and is counted.
//
// The reader is found at $DSKLOG_FLOPPY_READER when that is set, else installed beside the
// program (../libexec/dsklog/floppy-reader from its folder), else where the build made it.
#pragma once
#include <string>
#include <vector>

#include "platform/media/content_kind.h"
#include "platform/media/floppy_reply.h"
#include "platform/media/medium.h"

namespace pc::media {

// False, with `why`, when libdsk refuses the container, its raw image would pass
// limits.container_bytes, or the reader could not be started.
bool decode_floppy_container(const std::vector<uint8_t>& container, ContentKind kind, const Limits& limits,
                             DecodedFloppy& floppy, std::string& why);

}  // namespace pc::media
