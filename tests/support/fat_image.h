// FAT images made and read with the real tools (mkfs.fat, mtools, dosfstools).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Every file of a test image has this modification time unless its entry says otherwise.
constexpr const char* FILE_TIME = "2021-03-04 05:06:08";
constexpr uint16_t FILE_DATE_WORD = ((2021 - 1980) << 9) | (3 << 5) | 4;
constexpr uint16_t FILE_TIME_WORD = (5 << 11) | (6 << 5) | (8 / 2);

// One directory entry of a test image. A name ending in "/" is a subdirectory; attributes are
// mattrib's words ("+h +s", "-a"); a file holds `size` bytes of `fill`, stamped `time` (local,
// "YYYY-MM-DD HH:MM:SS").
struct ImageEntry {
    std::string name;
    uint32_t size = 0;
    std::string attributes = {};
    std::string time = FILE_TIME;
    char fill = 'x';
};

struct ImageRecipe {
    std::string label;  // empty: no label
    std::vector<ImageEntry> entries;
    std::string format = "-F 12";  // mkfs.fat options
    int kib = 1440;
};

// An empty image: mkfs.fat -C with `options` over `kib` kilobytes, in place of any file there.
void make_image(const std::string& path, const std::string& options, int kib);
// An image made to the recipe; the entries stand in the root in the order given.
void make_image(const std::string& path, const ImageRecipe& recipe);
// Copies the entries into the root (replacing files of the same names) in the order given.
void add_entries(const std::string& path, const std::vector<ImageEntry>& entries);

// An image of `options` (mkfs.fat) over `kib` kilobytes holding the host folder `folder`'s files
// and subfolders, copied with `mcopy -s -m` (long names kept, times as on the host).
void make_tree_image(const std::string& path, const std::string& options, int kib, const std::string& folder);
// Byte offset of the first 32-byte directory entry, in any directory, whose 11-character name is
// `name` (long-name slots passed over); fails the test when there is none.
uint64_t entry_anywhere(const std::string& path, const std::string& name);

// The label as `mlabel -s` reads it, trailing blanks removed; empty when the disk has none.
std::string image_label(const std::string& path);
// The label as fatlabel reports it.
std::string fatlabel_label(const std::string& path);
// Whether `fsck.fat -n` finds the image clean; what it said in `report`.
bool fsck_clean(const std::string& path, std::string* report = nullptr);
// The entries of the root as mdir lists them, "NAME.EXT" (short names), in directory order.
std::vector<std::string> mdir_names(const std::string& path);
