// Fixtures of the disk tests: a temporary folder, FAT images made with mkfs.fat and mtools, the
// catalogue file and its records read back with the engine, and the message boxes of a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "store/catalog_record.h"

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string at(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command with MTOOLS_SKIP_CHECK=1; its exit code, and its standard output.
int shell(const std::string& command);
std::string shell_output(const std::string& command);

// One directory entry of a test image. A name ending in "/" is a subdirectory; attributes are
// mattrib's words ("+h +s", "-a").
struct ImageEntry {
    std::string name;
    uint32_t size = 0;
    std::string attributes;
};

struct ImageRecipe {
    std::string label;            // empty: no label
    std::vector<ImageEntry> entries;
    std::string format = "-F 12";  // mkfs.fat options
    int kib = 1440;
};

// Every file of a test image has this modification time.
constexpr const char* FILE_TIME = "2021-03-04 05:06:08";
constexpr uint16_t FILE_DATE_WORD = ((2021 - 1980) << 9) | (3 << 5) | 4;
constexpr uint16_t FILE_TIME_WORD = (5 << 11) | (6 << 5) | (8 / 2);

void make_image(const std::string& path, const ImageRecipe& layout);
// Makes the image unwritable, also for root (immutable); false when the file system cannot.
// The temporary folder takes the protection off again before it goes.
bool write_protect(const std::string& path);
// The label as mlabel reads it, trailing blanks removed; empty when the disk has none.
std::string image_label(const std::string& path);
bool image_is_clean(const std::string& path);
// The entries of the root as mdir lists them, "NAME.EXT" (short names), in directory order.
std::vector<std::string> mdir_names(const std::string& path);

// A catalogue file with the catalogue's layout and the given records.
void make_catalog(const std::string& path, const std::vector<CatalogRecord>& records = {});
// A record of a disk's entry: label and "NAME.EXT" as the user reads them, and a size.
CatalogRecord catalog_entry(const std::string& label, const std::string& name, uint32_t size = 0);
// Every record of the catalogue, in label, name, extension order.
std::vector<CatalogRecord> read_catalog(const std::string& path);
// A record as "LABEL/NAME.EXT/size", blanks trimmed, for comparisons.
std::string describe(const CatalogRecord& record);
// The descriptions of the records, sorted: what a catalogue holds, whatever the order.
std::vector<std::string> contents(const std::vector<CatalogRecord>& records);

// The whole program in `dir` (catalogue dsklog.dbf there), with `image` in drive A when given.
pc::HeadlessResult run_dsklog(const TempDir& dir, const std::string& keys, const std::string& image = "");
// The lines of the message box on a screen (trailing blanks trimmed); empty when none is shown.
std::vector<std::string> message_box_lines(const pc::Screen& screen);
// The message boxes seen at the key waits of a run, in order.
std::vector<std::vector<std::string>> message_boxes(const pc::HeadlessResult& result);
