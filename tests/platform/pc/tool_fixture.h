// The drive tests' images, on top of test_support: files added with known sizes and times, the
// offsets of the root and the FAT that the tests patch, the image of every kind of entry, and a
// loop device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace drives_test {

// Copies a host file of `size` bytes into the image's root as `name`, its time set to `stamp`
// ("YYYY-MM-DD HH:MM:SS").
void add_file(const std::string& image, const std::string& name, int size,
              const std::string& stamp = "2001-03-04 14:37:08");

// Copies `count` files F0.DAT, F1.DAT, ... (or with another first letter) into the root with one
// mcopy; file i has 7 * i bytes and the time 11:11:(10 + i % 40) of 2011-11-11.
void add_files(const std::string& image, int count, char letter = 'F');

// Byte offset of the first root-directory entry of a FAT12/16 image, and of the first FAT.
uint64_t root_offset(const std::string& image);
uint64_t fat_offset(const std::string& image);
// Byte offset of the root entry whose 11-character name is `name`; fails the test when absent.
uint64_t entry_offset(const std::string& image, const std::string& name);

// The image of every kind of entry: label MIXED; NORMAL.TXT, READONLY.TXT, HIDDEN.SYS,
// SYSTEM.BIN, NOARCH, a long name (ALONGF~1.TEX), a name escaped as 05h (E5h SCAPE.DAT), a
// deleted GONE.TXT and the subdirectory SUBDIR.
void make_mixed_image(const std::string& image);

// `image` attached to a free loop device, detached when the object goes; `path` is empty when this
// host cannot attach one (no loop devices, or not root).
struct LoopDevice {
    std::string path;
    explicit LoopDevice(const std::string& image);
    ~LoopDevice();
};

}  // namespace drives_test
