// A disk image read whole for the deep catalogue: its bytes are read once into memory (up to
// 256 MiB: any floppy, small hard disks), so that the image's hash and the walk of its volume see
// the same disk; a bigger image is hashed in one pass and walked by reads of the file. The
// volume is read through the medium the file holds (platform/media: a packed image, a floppy
// image container, a partition), while the image's SHA-256 stays that of the file as stored.
// Every file's CRC-32 and SHA-256 are computed as its chain is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "deep_disk.h"
#include "platform/media/medium.h"

// Fills `disk` from the image or device at `image_path`, a drive's PATH with its selectors
// (FILE@MEMBER, FILE@N), all but disk.label, which is the caller's: the file's absolute path
// with the selectors, its size and SHA-256, the volume's facts and every entry, with
// content checksums when `hashes`. False, with the reason in `error`, when the image cannot be
// read or holds no volume the reader mounts.
bool read_deep_disk(const char* image_path, bool hashes, DeepDisk& disk, std::string& error);
// The same from the `size` bytes at `bytes`, the whole content of the file at `image_path` already
// held, and `medium`, what the caller opened on them (so that an image is read, and a container
// decoded, once for its root's records and its whole disk alike).
bool read_deep_image(const char* image_path, const uint8_t* bytes, size_t size, const pc::media::Medium& medium,
                     bool hashes, DeepDisk& disk, std::string& error);
