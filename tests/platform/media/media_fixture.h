// The media of the drive tests, made with the real tools from FAT images made with mkfs.fat and
// mtools: floppy image containers (dsktrans), DOS 1.x disks (mkfs.fat with the parameter block
// cleared afterwards), partitioned images (sfdisk), packed images (gzip, zip).
#pragma once
#include <string>
#include <vector>

#include "fat_image.h"
#include "temp_dir.h"

namespace media_test {

// The files every medium's volume holds in its root, and the recipe of its raw image.
const std::vector<ImageEntry>& root_files();
ImageRecipe floppy_recipe(const std::string& label);

// A raw 360K floppy image of floppy_recipe(label) at dir/name; its path.
std::string raw_floppy(const TempDir& dir, const std::string& name, const std::string& label);
// `raw` through `dsktrans -otype TYPE` (imd, tele, copyqm, edsk), with `-format FORMAT` when
// given (dsktrans cannot tell a disk without a parameter block by itself); the container's path.
std::string container(const TempDir& dir, const std::string& raw, const std::string& type,
                      const std::string& format = "");
// A DOS 1.x disk of `kib` (160, 180, 320, 360) holding root_files(), its parameter block cleared
// as DOS 1.x left it; no label.
std::string dos1_disk(const TempDir& dir, int kib);
// A 7 MiB partitioned image: partition 1 FAT16 labelled PARTONE at 1 MiB and, at 5 MiB, FAT12
// labelled PARTTWO, each holding root_files(). The second is partition 2 of an MBR or a GPT, or
// in an MBR's extended partition (from 5 MiB) logical partition 5 at 6 MiB. The byte offsets.
enum class Table { mbr, gpt, extended };
std::string partitioned(const TempDir& dir, Table table);
inline std::string partitioned(const TempDir& dir, bool gpt) { return partitioned(dir, gpt ? Table::gpt : Table::mbr); }
constexpr uint64_t FIRST_PARTITION_OFFSET = 1 << 20, SECOND_PARTITION_OFFSET = 5 << 20;
constexpr uint64_t LOGICAL_PARTITION_OFFSET = 6 << 20;
// gzip -c of `file`; zip -j of `files` (stored in that order).
std::string gzipped(const TempDir& dir, const std::string& file);
std::string zipped(const TempDir& dir, const std::string& name, const std::vector<std::string>& files);

// The root's entry names, as find first and next give them through drive A mapped to `path`
// (volume label left out), and the label that the label search finds ("" when none).
std::vector<std::string> drive_root(const std::string& path);
std::string drive_label(const std::string& path);

// The names of root_files() as DOS shows them.
std::vector<std::string> root_names();

}  // namespace media_test
