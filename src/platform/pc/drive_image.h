// The host file or block device behind a drive letter, and the medium its content holds (see
// platform/media: a raw image, a packed image, a floppy image container, a partition): opened
// read-only for reading and read-write only for writing, read with pread, written with pwrite and
// fsync. A failure comes back as the DOS critical error it stands for: a missing file, or one that
// is neither a regular file nor a block device (a FIFO, a folder), is "not ready"; a file that
// cannot be opened or written for writing, or a medium that is only read (a container, a packed
// image), is "write protect"; anything else, a medium that cannot be opened among them, "general
// failure". An open image knows which file it is, so that a file replaced or rewritten behind its
// path can be told apart; an image file watches its path (platform/pc/path_watch.h), so that a
// search's next step can be told that nothing happened without looking the path up.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"
#include "platform/media/medium.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/path_watch.h"

namespace pc {

// What tells one file from another and one version of a file from the next.
struct FileIdentity {
    uint64_t device, inode, size;
    int64_t modified_seconds, modified_nanoseconds;
    int64_t changed_seconds, changed_nanoseconds;  // the inode's change time, which no one can set back
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st);

struct DriveImage {
    int fd = -1;
    std::string file_path;  // the file the drive's PATH names, without its selectors
    uint64_t size = 0;      // of the file
    FileIdentity identity{};
    bool block_device = false;  // its media can change under one identity
    media::Medium medium;       // reads through the descriptor: the image never moves
    PathWatch watch;            // of a regular file's path, while it still named the file opened

    DriveImage() = default;
    DriveImage(const DriveImage&) = delete;
    DriveImage& operator=(const DriveImage&) = delete;
    ~DriveImage();
};

// Opens the file `path` names (see platform/media/medium_path.h) and the medium on it.
bool open_image(const std::string& path, bool writing, DriveImage& image, CriticalError& error);
void close_image(DriveImage& image);

// Whether `path` still names the file `image` was opened from, as it was then. With `quick`, a
// watch that saw nothing happen to the file or its path since the last call answers for it; what
// no watch reports (a write through a memory map or a loop device) is then seen at the next call
// without `quick`, or by the drive's comparison of the disk at a search's end.
bool image_unchanged(const std::string& path, DriveImage& image, bool quick);

// Reads of the medium's raw image, for the volume reader.
fat::ByteSource image_source(DriveImage& image);

// Writes all `length` bytes at `offset` of the medium's raw image.
bool write_image(DriveImage& image, uint64_t offset, const uint8_t* data, uint32_t length, CriticalError& error);

// Flushes the writes to the file or the device.
bool sync_image(DriveImage& image, CriticalError& error);

}  // namespace pc
