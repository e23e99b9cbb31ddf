/*
 * Puts one disk image into the catalogue as a single transaction, so that a disk is either there
 * completely or not at all. The label is settled first, from the image or its file name, and only
 * then does the transaction begin; inside it the old records are looked up and removed, the disk
 * is scanned and the new records are counted. finish_catalog_work then commits or aborts according
 * to whether all of that succeeded. add_image remembers the labels that are in the catalogue, so
 * the caller has to pass the same RunLabels for every image of a run.
 */
#include "dskutil_add_disk.h"

#include <cstdio>
#include <cstring>

#include "disk/catalog_transaction.h"
#include "disk/disk_scan.h"
#include "disk/volume_label.h"
#include "dskutil_drive.h"
#include "dskutil_label_name.h"
#include "platform/record_engine.h"
#include "store/record_manager.h"

namespace {

// Begin Transaction at once; while another program writes the catalogue, again with a line on
// stderr, waiting up to the record manager's bound. End and Abort go through finish_catalog_work.
uint16_t begin_with_retries(uint8_t* position_block) {
    // With false the call does not wait, so the message below is out before the second call starts
    // waiting.
    uint16_t status = begin_catalog_status(position_block, false);
    if (status != STATUS_BUSY) return status;
    std::fprintf(stderr, "dskutil add: the catalogue is busy (another program is writing it); waiting up to %d s\n",
                 pc::engine_busy_wait_seconds());
    return begin_catalog_status(position_block, true);
}

// The record itself is dropped; callers use the status and the key. key works both ways: it holds
// the label to look for and receives the key of the record found, which count_entries compares.
uint16_t label_get(int16_t operation, uint8_t* position_block, char* key) {
    CatalogRecord record;
    uint16_t length = CATALOG_RECORD_SIZE;
    return record_manager_call(operation, position_block, record.bytes, &length, key, KEY_LABEL);
}

// The records of `label` (key 0); -1 when they could not be read.
long count_entries(uint8_t* position_block, const char* label) {
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, label, DISK_LABEL_SIZE);
    long count = 0;
    uint16_t status = label_get(OP_GET_EQUAL, position_block, key);
    if (status == STATUS_KEY_NOT_FOUND) return 0;
    // Key 0 keeps the records of one label next to each other, so the first different label ends
    // the count. With 3 records, Get Equal and two Get Next count to 3, and the third Get Next
    // brings another label or the end of the file.
    while (status == STATUS_OK && std::memcmp(key, label, DISK_LABEL_SIZE) == 0) {
        ++count;
        status = label_get(OP_GET_NEXT, position_block, key);
    }
    // STATUS_OK here means that the key moved on to another label; both it and the end of the file
    // make the count complete.
    return status == STATUS_OK || status == STATUS_END_OF_FILE ? count : -1;
}

// The label of the image in the drive, as F1 reads it, or one made from the file name.
bool image_label(const char* path, const AddSettings& settings, DiskResult& result) {
    char name[13];
    if (read_volume_label(IMAGE_DRIVE, name)) {
        pack_name(name, result.label);
        return true;
    }
    // A missing label and a failed read both arrive here as false. The read error has to be tested
    // first, or an unreadable image would be given a label from its file name.
    if (critical_error_seen(&result.critical_error)) {
        result.outcome = DiskOutcome::unreadable;
    } else if (!settings.label_from_name) {
        result.outcome = DiskOutcome::unlabelled;
    } else if (label_from_file_name(path, result.label)) {
        return true;
    } else {
        result.outcome = DiskOutcome::no_label_in_name;
    }
    return false;
}

// The image into the catalogue unless an earlier image of the run has its label.
DiskResult add_labelled_image(uint8_t* position_block, const char* path, const AddSettings& settings,
                              const RunLabels& labels) {
    DiskResult result{};
    insert_image(path);
    if (!image_label(path, settings, result)) return result;
    // Tested before the transaction begins, so a repeated label leaves the catalogue alone. With
    // --update the second image would otherwise replace the disk that the first one had just
    // stored.
    if (labels.count(std::string(result.label, DISK_LABEL_SIZE)) != 0) {
        result.outcome = DiskOutcome::label_taken_in_run;
        return result;
    }
    // Begun before the lookup, so that no other program's write comes between finding the label
    // and replacing its records. From here on, each path that got STATUS_OK must go through
    // finish_catalog_work once.
    uint16_t begun = begin_with_retries(position_block);
    if (begun != STATUS_OK) {
        result.outcome = begun == pc::ENGINE_FILE_BUSY ? DiskOutcome::busy : DiskOutcome::not_written;
        return result;
    }
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, result.label, DISK_LABEL_SIZE);
    uint16_t status = label_get(OP_GET_EQUAL, position_block, key);
    bool catalogued = status == STATUS_OK;
    if (catalogued && !settings.update) {
        finish_catalog_work(position_block, false);
        result.outcome = DiskOutcome::already_catalogued;
        return result;
    }
    // The chain stops at the first failure. For a new label the status is STATUS_KEY_NOT_FOUND, so
    // the removal is passed over and the scan runs; for a catalogued one the old records must go
    // before the scan writes new ones under the same label.
    bool completed = (catalogued || status == STATUS_KEY_NOT_FOUND) &&
                     (!catalogued || remove_disk_entries(position_block, key, KEY_LABEL)) &&
                     scan_disk(result.label, IMAGE_DRIVE, position_block);
    if (completed) {
        // Counted before the commit, so a count that fails (-1) still turns the work into an
        // abort.
        result.entries = count_entries(position_block, result.label);
        completed = result.entries >= 0;
    }
    if (!finish_catalog_work(position_block, completed)) {
        // The count may be -1 or cover records that were not kept, and report adds it to the total
        // as it stands.
        result.entries = 0;
        result.outcome = critical_error_seen(&result.critical_error) ? DiskOutcome::unreadable : DiskOutcome::not_written;
    } else if (catalogued) {
        result.outcome = result.entries > 0 ? DiskOutcome::updated : DiskOutcome::emptied;
    } else {
        result.outcome = result.entries > 0 ? DiskOutcome::added : DiskOutcome::empty;
    }
    return result;
}

}  // namespace

// An already catalogued disk claims its label as well, but an empty or failed one does not, so a
// later image with that label still gets its turn. emplace keeps the path of the first image.
DiskResult add_image(uint8_t* position_block, const char* path, const AddSettings& settings, RunLabels& labels) {
    DiskResult result = add_labelled_image(position_block, path, settings, labels);
    bool in_catalogue = result.outcome == DiskOutcome::added || result.outcome == DiskOutcome::updated ||
                        result.outcome == DiskOutcome::emptied || result.outcome == DiskOutcome::already_catalogued;
    if (in_catalogue) labels.emplace(std::string(result.label, DISK_LABEL_SIZE), path);
    return result;
}
