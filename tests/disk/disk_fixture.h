// Fixtures of the disk tests, on top of test_support: the catalogue file and its records read
// back with the engine, a headless run of the whole program, and the message boxes it showed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fat_image.h"
#include "files.h"
#include "platform/headless/headless.h"
#include "shell.h"
#include "store/catalog_record.h"
#include "temp_dir.h"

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
