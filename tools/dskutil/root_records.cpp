#include "root_records.h"

#include <cstring>
#include <memory>

#include "dos/dos_layouts.h"
#include "dos/dos_numbers.h"
#include "platform/fat/directory_entries.h"

namespace {

using namespace pc::fat;

// dsklog's scan: every entry but the label, hidden, system and directories included.
constexpr uint8_t SCAN_MASK = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_DIRECTORY;

// What find first and next leave in the transfer area for an entry found.
void fill_search_area(const uint8_t* entry, uint8_t* area) {
    namespace f = find_area;
    std::memset(area, 0, f::BYTES);
    std::memcpy(field_at(area, f::ATTRIBUTE), entry + dir_entry::ATTRIBUTE.offset, f::ATTRIBUTE.size);
    std::memcpy(field_at(area, f::TIME), entry + dir_entry::TIME.offset, f::TIME.size);
    std::memcpy(field_at(area, f::DATE), entry + dir_entry::DATE.offset, f::DATE.size);
    std::memcpy(field_at(area, f::SIZE), entry + dir_entry::SIZE.offset, f::SIZE.size);
    dotted_name(entry, reinterpret_cast<char*>(field_at(area, f::NAME)));
}

// The label search: any name, the label attribute; a stored E5h first byte given back as E5h.
bool read_label(const Volume& volume, RootScan& scan) {
    uint8_t any[NAME_LENGTH];
    std::memset(any, '?', NAME_LENGTH);
    Found found{};
    Status status = find_label(volume, any, found);
    scan.labelled = status == Status::ok;
    if (status != Status::ok) return status == Status::end;
    std::memcpy(scan.label, found.entry, DISK_LABEL_SIZE);
    if (static_cast<uint8_t>(scan.label[0]) == STORED_E5) scan.label[0] = static_cast<char>(DELETED_ENTRY);
    scan.label[DISK_LABEL_SIZE] = '\0';
    return true;
}

}  // namespace

bool read_root_records(const Volume& volume, RootScan& scan) {
    scan.records.clear();
    scan.label[0] = '\0';
    if (source_is_short(volume) || !read_label(volume, scan)) return false;
    uint8_t pattern[NAME_LENGTH];
    if (!parse_pattern("*.*", pattern)) return false;
    auto cursor = std::make_unique<DirectoryCursor>();
    if (open_directory(volume, root_directory(volume), 0, *cursor) != Status::ok) return false;
    const char blank[DISK_LABEL_SIZE + 1] = "           ";
    uint8_t area[find_area::BYTES];
    for (;;) {
        Found found{};
        Status status = find_from(volume, *cursor, pattern, SCAN_MASK, found);
        if (status == Status::end) return true;
        if (status != Status::ok) return false;  // broken, failed or missing: the machine tells
        fill_search_area(found.entry, area);
        CatalogRecord record{};
        build_catalog_record(blank, area, &record);
        scan.records.push_back(record);
    }
}

void label_records(std::vector<CatalogRecord>& records, const char* label) {
    for (CatalogRecord& r : records) std::memcpy(r.bytes + FIELD_LABEL, label, DISK_LABEL_SIZE);
}
