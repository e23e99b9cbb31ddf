// The host file or block device behind a drive letter: opened read-only for reading and read-write
// only for writing, read with pread, written with pwrite and fsync. A failure comes back as the DOS
// critical error it stands for: a missing file is "not ready", a file that cannot be opened or
// written for writing is "write protect", anything else "general failure".
#pragma once
#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"
#include "platform/machine_state.h"

namespace pc {

struct DriveImage {
    int fd = -1;
    uint64_t size = 0;

    DriveImage() = default;
    DriveImage(const DriveImage&) = delete;
    DriveImage& operator=(const DriveImage&) = delete;
    ~DriveImage();
};

bool open_image(const std::string& path, bool writing, DriveImage& image, CriticalError& error);

// Reads of the whole image, for the volume reader.
fat::ByteSource image_source(DriveImage& image);

// Writes all `length` bytes at `offset`.
bool write_image(DriveImage& image, uint64_t offset, const uint8_t* data, uint32_t length, CriticalError& error);

// Flushes the writes to the file or the device.
bool sync_image(DriveImage& image, CriticalError& error);

}  // namespace pc
