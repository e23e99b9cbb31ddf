// FAT images made with the real tools (mkfs.fat, mtools, dosfstools) in a fresh temporary folder,
// and the byte-level helpers the tests patch them with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace drives_test {

// A temporary folder, removed with everything in it when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command; its standard output, and its exit status in `status`.
std::string shell(const std::string& command, int* status = nullptr);
// Runs a command that must succeed (a failed fixture step fails the test).
std::string must(const std::string& command);

// mkfs.fat -C with `options` over `kilobytes`.
void make_image(const std::string& image, const std::string& options, int kilobytes);
// Copies a host file of `size` bytes into the image's root as `name`, its time set to `stamp`
// ("YYYY-MM-DD HH:MM:SS").
void add_file(const TempDir& dir, const std::string& image, const std::string& name, int size,
              const std::string& stamp = "2001-03-04 14:37:08");

// Copies `count` files F0.DAT, F1.DAT, ... (or with another first letter) into the root with one
// mcopy; file i has 7 * i bytes and the time 11:11:(10 + i % 40) of 2011-11-11.
void add_files(const TempDir& dir, const std::string& image, int count, char letter = 'F');

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
void patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// Byte offset of the first root-directory entry of a FAT12/16 image, and of the first FAT.
uint64_t root_offset(const std::string& image);
uint64_t fat_offset(const std::string& image);
// Byte offset of the root entry whose 11-character name is `name`; fails the test when absent.
uint64_t entry_offset(const std::string& image, const std::string& name);

// The image of every kind of entry: label MIXED; NORMAL.TXT, READONLY.TXT, HIDDEN.SYS,
// SYSTEM.BIN, NOARCH, a long name (ALONGF~1.TEX), a name escaped as 05h (E5h SCAPE.DAT), a
// deleted GONE.TXT and the subdirectory SUBDIR.
void make_mixed_image(const TempDir& dir, const std::string& image);

// Makes `path` impossible to open for writing, even for root (immutable attribute); false when
// this host cannot. Undone by make_writable.
bool make_unwritable(const std::string& path);
void make_writable(const std::string& path);

// `image` attached to a free loop device, detached when the object goes; `path` is empty when this
// host cannot attach one (no loop devices, or not root).
struct LoopDevice {
    std::string path;
    explicit LoopDevice(const std::string& image);
    ~LoopDevice();
};

// The label as `mlabel -s` and `fatlabel` report it, and whether `fsck.fat -n` finds the image clean.
std::string mlabel_label(const std::string& image);
std::string fatlabel_label(const std::string& image);
bool fsck_clean(const std::string& image, std::string* report = nullptr);

}  // namespace drives_test
