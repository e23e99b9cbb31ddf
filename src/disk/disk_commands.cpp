#include "disk/disk_commands.h"

#include "disk/catalog_transaction.h"
#include "disk/disk_scan.h"
#include "disk/label_entry.h"
#include "disk/volume_label.h"
#include "screen/boxes.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

const char* const not_labelled_list[] = {"Disk not labeled. Use F4\n", "to label.\n"};
const char* const not_in_catalog_list[] = {"Disk is not in catalog\n"};
const char* const already_catalogued_list[] = {"A disk with that label is\n", "already in catalog.  Use\n",
                                               "Update or Relabel\n"};
const char* const relabel_list[] = {"Can't relabel disk - future release\n"};
const char* const write_error_list[] = {"DOS Write Error.  Check write\n", "Protect tab"};
// A command whose catalogue work was rolled back says so: silence would pass for success.
const char* const unchanged_list[] = {"Catalog unchanged: the disk could\n", "not be read or the catalog not\n",
                                      "written.\n"};

template <int16_t N> void show(const char* const (&lines)[N]) { message_box(N, lines); }

// Get Equal on key 0: positions on the label's first record; the record itself is not used.
uint16_t find_label(uint8_t* position_block, char* label) {
    CatalogRecord record;
    uint16_t length = CATALOG_RECORD_SIZE;
    return record_manager_call(OP_GET_EQUAL, position_block, record.bytes, &length, label, KEY_LABEL);
}

// The label read from the disk, or one entered and written onto it; false (after the write
// error list) when the label could not be written.
bool label_of_disk(int16_t drive, char* label, char* name) {
    if (read_volume_label(drive, name)) {
        pack_name(name, label);
        return true;
    }
    enter_label(label, name);
    if (write_volume_label(drive, name)) return true;
    show(write_error_list);
    return false;
}

// Begins the command's transaction and looks the label up inside it, so that no other process
// can add or remove the disk between the look-up and the work. False, after telling the user,
// when the catalogue cannot be written. While another program writes the catalogue, the wait
// box shows until it is done (or the record manager gives up).
bool begin_and_find(uint8_t* position_block, char* label, uint16_t& status) {
    uint16_t begun = begin_catalog_status(position_block, false);
    if (begun == STATUS_BUSY) {
        WindowHandle wait = wait_box();
        begun = begin_catalog_status(position_block, true);
        win_close(wait);
    }
    if (begun != STATUS_OK) {
        show(unchanged_list);
        return false;
    }
    status = find_label(position_block, label);
    return true;
}

// Does the work of the begun transaction under the wait box and ends the transaction; tells the
// user when it was rolled back.
template <typename Work> void finish_under_wait_box(uint8_t* position_block, Work work) {
    WindowHandle wait = wait_box();
    bool committed = finish_catalog_work(position_block, work());
    win_close(wait);
    if (!committed) show(unchanged_list);
}

}  // namespace

void add_disk(uint8_t* position_block, int16_t source_drive) {
    char label[12], name[13];
    if (!label_of_disk(source_drive, label, name)) return;
    uint16_t status = 0;
    if (!begin_and_find(position_block, label, status)) return;
    if (status == STATUS_KEY_NOT_FOUND) {
        finish_under_wait_box(position_block, [&] { return scan_disk(label, source_drive, position_block) == SCAN_COMPLETE; });
        return;
    }
    finish_catalog_work(position_block, false);
    if (status == STATUS_OK) show(already_catalogued_list);
}

void update_disk(uint8_t* position_block, int16_t source_drive) {
    char label[12], name[13];
    if (!read_volume_label(source_drive, name)) {
        show(not_labelled_list);
        return;
    }
    pack_name(name, label);
    uint16_t status = 0;
    if (!begin_and_find(position_block, label, status)) return;
    if (status == STATUS_OK) {
        finish_under_wait_box(position_block, [&] {
            bool completed = remove_disk_entries(position_block, label, KEY_LABEL);
            // The walk left the key of the record after the label's records in the buffer.
            pack_name(name, label);
            return completed && scan_disk(label, source_drive, position_block) == SCAN_COMPLETE;
        });
        return;
    }
    finish_catalog_work(position_block, false);
    if (status == STATUS_KEY_NOT_FOUND) show(not_in_catalog_list);
}

void remove_disk(uint8_t* position_block) {
    char label[12], dotted[13];
    enter_label(label, dotted);
    uint16_t status = 0;
    if (!begin_and_find(position_block, label, status)) return;
    if (status == STATUS_OK) {
        finish_under_wait_box(position_block, [&] { return remove_disk_entries(position_block, label, KEY_LABEL); });
        return;
    }
    finish_catalog_work(position_block, false);
    if (status == STATUS_KEY_NOT_FOUND) show(not_in_catalog_list);
}

void label_disk(int16_t source_drive) {
    char label[12], name[13];
    if (read_volume_label(source_drive, name)) {
        show(relabel_list);
        return;
    }
    enter_label(label, name);
    if (!write_volume_label(source_drive, name)) show(write_error_list);
}
