// A disk image read whole for the deep catalogue: its bytes are read into memory once, so that
// the image's hash and the walk of its volume see the same disk, then the volume is walked with
// every file's CRC-32 and SHA-256 computed as its chain is read. The whole image is held in
// memory: a floppy's 1.44 MB, a partition's size.
#pragma once
#include <string>

#include "deep_disk.h"

// Fills `disk` from the image or device at `image_path` (all but disk.label, which is the
// caller's): its absolute path, size and SHA-256, the volume's facts and every entry, with
// content checksums when `hashes`. False, with the reason in `error`, when the image cannot be
// read or holds no volume the reader mounts.
bool read_deep_disk(const char* image_path, bool hashes, DeepDisk& disk, std::string& error);
