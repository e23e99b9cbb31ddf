#include "disk/disk_scan.h"

#include <cstring>

#include "disk/directory_search.h"
#include "disk/transfer_area.h"
#include "disk/volume_label.h"
#include "dos/data_segment.h"
#include "dos/dos_numbers.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {
// Hidden, system and subdirectory entries besides ordinary files; never the volume label.
constexpr uint16_t SCAN_ATTRIBUTES = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_DIRECTORY;
constexpr int INSERT_KEY_SCRATCH = 256;

bool labelled(int16_t drive) {
    char name[DISK_LABEL_SIZE + 1];
    return read_volume_label(drive, name);
}

// Whether the disk in `drive` is still the one the scan was for: it bears `disk_label`, or it is
// still unlabelled (a tool's label for an unlabelled image). The search itself cannot see a disk
// swapped between the command's label read and its find first.
bool same_label(const char* disk_label, int16_t drive, bool labelled_before) {
    char name[DISK_LABEL_SIZE + 1], label[DISK_LABEL_SIZE + 1];
    if (!read_volume_label(drive, name)) return !labelled_before;
    pack_name(name, label);
    return std::memcmp(label, disk_label, DISK_LABEL_SIZE) == 0;
}

}  // namespace

ScanResult scan_disk(const char* disk_label, int16_t drive, uint8_t* position_block) {
    ProgramData& data = program_data();
    std::memcpy(data.search_pattern, "x:*.*", 6);
    data.search_pattern[0] = static_cast<char>('a' + drive);

    bool labelled_before = labelled(drive);
    set_transfer_area(data_segment(), data_offset(data.search_area));

    CatalogRecord record{};
    char key[INSERT_KEY_SCRATCH];
    for (FindResult found = find_first(data.search_pattern, SCAN_ATTRIBUTES);; found = find_next()) {
        if (found == FIND_END) return same_label(disk_label, drive, labelled_before) ? SCAN_COMPLETE : SCAN_DISK_CHANGED;
        if (found == FIND_FAILED) return SCAN_FAILED;
        build_catalog_record(disk_label, data.search_area, &record);
        uint16_t length = CATALOG_RECORD_SIZE;
        if (record_manager_call(OP_INSERT, position_block, record.bytes, &length, key, KEY_LABEL) != STATUS_OK)
            return SCAN_FAILED;
    }
}

bool remove_disk_entries(uint8_t* position_block, char* key, int16_t key_number) {
    char label[DISK_LABEL_SIZE];
    std::memcpy(label, key, DISK_LABEL_SIZE);
    CatalogRecord record;
    for (;;) {
        uint16_t length = CATALOG_RECORD_SIZE;
        if (record_manager_call(OP_DELETE, position_block, record.bytes, &length, key, key_number) != STATUS_OK)
            return false;
        length = CATALOG_RECORD_SIZE;
        uint16_t status = record_manager_call(OP_GET_NEXT, position_block, record.bytes, &length, key, key_number);
        if (status == STATUS_END_OF_FILE) return true;
        if (status != STATUS_OK) return false;
        if (std::memcmp(key, label, DISK_LABEL_SIZE) != 0) return true;
    }
}
