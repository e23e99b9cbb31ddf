// The floppy image reader's decoding: a container file read through libdsk into the raw image of
// its sectors, in the order DOS numbers them (cylinder, head, sector). Only the reader runs it:
// a damaged container may crash or hang one of libdsk's drivers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/media/floppy_reply.h"

namespace pc::media {

// `path` through libdsk's driver `driver_name`; REFUSED with `why`, or TOO_BIG when the raw
// image would pass `max_image_bytes`.
floppy_reply::Outcome decode_container_file(const char* path, const char* driver_name, uint64_t max_image_bytes,
                                            DecodedFloppy& floppy, std::string& why);

}  // namespace pc::media
