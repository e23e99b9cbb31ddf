// What the listing and help tests share: catalogue records made from readable values, a
// catalogue file filled with them in a scratch directory, a headless run of the whole program
// there, and the screen and file contents to compare.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "files.h"
#include "store/catalog_record.h"
#include "temp_dir.h"

namespace report_test {

uint16_t dos_date(int year, int month, int day);
uint16_t dos_time(int hour, int minute, int second = 0);

// `name` in its 11-character form (name, blanks, extension), `label` padded to 11 here.
CatalogRecord make_record(const char* name, const char* label, uint8_t attribute = 0x20,
                          uint16_t date = dos_date(1986, 3, 1), uint16_t time = dos_time(12, 30),
                          uint32_t size = 1234);

// One record per label, each named FILE.DAT.
std::vector<CatalogRecord> one_entry_per_label(int count);

// A fresh directory (a test_support TempDir), as a path.
struct ScratchDirectory {
    TempDir dir;
    std::filesystem::path path{dir.path};
};

// Makes `path` a catalogue file holding `records`.
void create_catalog(const std::filesystem::path& path, const std::vector<CatalogRecord>& records);

// The whole program with `keys` and the switches `args`, in `directory`, DSKLOG set as given
// (the catalogue is DSKLOG's dsklog.dbf unless a -c switch names another).
pc::HeadlessResult run_dsklog(const std::filesystem::path& directory, const std::string& keys,
                              const std::optional<std::string>& dsklog = std::nullopt,
                              const std::vector<std::string>& args = {});

// `length` characters of a screen row from column `column`, as code page 437 bytes.
std::string text_at(const pc::Screen& screen, int row, int column, int length);
// Whether the screen shows `text` anywhere.
bool shows(const pc::Screen& screen, const std::string& text);

}  // namespace report_test
