#include "add_disk.h"

#include <cstdio>
#include <cstring>

#include "disk/disk_scan.h"
#include "disk/volume_label.h"
#include "catalog.h"
#include "deep_read.h"
#include "deep_store.h"
#include "disk_batch.h"
#include "drive.h"
#include "image_operands.h"
#include "label_name.h"
#include "relabel.h"
#include "scan_pool.h"
#include "store/record_manager.h"

namespace {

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
    while (status == STATUS_OK && std::memcmp(key, label, DISK_LABEL_SIZE) == 0) {
        ++count;
        status = label_get(OP_GET_NEXT, position_block, key);
    }
    return status == STATUS_OK || status == STATUS_END_OF_FILE ? count : -1;
}

// The label of the image (the pool's read of it, or the image in the drive), as F1 reads it, or
// one made from the file name.
bool image_label(const char* path, const ImageScan* scan, const AddSettings& settings, DiskResult& result) {
    char name[13];
    bool labelled = scan ? scan->root.labelled : read_volume_label(IMAGE_DRIVE, name);
    if (labelled) {
        pack_name(scan ? scan->root.label : name, result.label);
        return true;
    }
    if (!scan && critical_error_seen(&result.critical_error)) {
        result.outcome = DiskOutcome::unreadable;
    } else if (!settings.label_from_name) {
        result.outcome = DiskOutcome::unlabelled;
    } else if (label_from_file_name(label_source(path).c_str(), result.label)) {
        return true;
    } else {
        result.outcome = DiskOutcome::no_label_in_name;
    }
    return false;
}

// The disk read whole: the pool's read (its failure in result.reason), or the image read now.
bool whole_disk(const char* path, ImageScan* scan, bool hashes, DeepDisk& disk, DiskResult& result) {
    if (!scan) return read_deep_disk(path, hashes, disk, result.reason);
    if (!scan->whole) result.reason = scan->failure;
    else disk = std::move(scan->disk);
    return scan->whole;
}

// Inside the disk's savepoint, after its root's records: the disk read whole (unless `disk`
// holds it already) into the deep tables, under the label it is catalogued with. False with
// result.reason when it failed; `unreadable`: the image could not be read whole (otherwise the
// store refused it).
bool catalogue_whole_disk(DiskBatch& batch, const char* path, ImageScan* scan, const AddSettings& settings,
                          DeepDisk& disk, bool read, DiskResult& result, bool& unreadable) {
    unreadable = !read && !whole_disk(path, scan, settings.hashes, disk, result);
    if (unreadable) return false;
    std::memcpy(disk.label, result.label, DISK_LABEL_SIZE);
    disk.label[DISK_LABEL_SIZE] = '\0';
    for (const DeepEntry& e : disk.entries) result.damaged_files += e.damaged && !e.archive_damaged;
    result.warnings = disk.warnings;
    return store_deep_disk(batch.position_block, batch.deep, disk, result.reason);
}

bool label_catalogued(uint8_t* position_block, const char* label, uint16_t& status) {
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, label, DISK_LABEL_SIZE);
    status = label_get(OP_GET_EQUAL, position_block, key);
    return status == STATUS_OK;
}

// Inside the savepoint, for a disk whose label is catalogued: its serial's label into
// result.label (its own into result.clashed), read from the disk read whole into `disk`. The
// outcome that skips it, or `added` when it can be catalogued under that label.
DiskOutcome take_serial_label(uint8_t* position_block, const char* path, ImageScan* scan, const AddSettings& settings,
                              const RunLabels& labels, DeepDisk& disk, DiskResult& result) {
    if (!whole_disk(path, scan, settings.hashes && !settings.root_only, disk, result)) return DiskOutcome::unreadable;
    if (!disk.has_serial) return DiskOutcome::no_serial;
    char text[DISK_LABEL_SIZE + 1];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(disk.serial >> 16),
                  static_cast<unsigned>(disk.serial & 0xFFFF));
    std::memcpy(result.clashed, result.label, sizeof result.clashed);
    pack_name(text, result.label);
    if (labels.count(std::string(result.label, DISK_LABEL_SIZE)) != 0) return DiskOutcome::label_taken_in_run;
    uint16_t status;
    if (label_catalogued(position_block, result.label, status)) return DiskOutcome::serial_catalogued;
    return status == STATUS_KEY_NOT_FOUND ? DiskOutcome::added : DiskOutcome::not_written;
}

// Control codes: a label no image and no editor gives, held only inside the transaction.
constexpr char SCRATCH_LABEL[DISK_LABEL_SIZE + 1] = "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01";

// The root's records under the serial's label: the scan writes the label the disk bears, so the
// catalogued disk of that label stands aside under the scratch label meanwhile.
bool scan_under_serial(uint8_t* position_block, DiskResult& result, ScanResult& scanned) {
    uint16_t status;
    if (label_catalogued(position_block, SCRATCH_LABEL, status) || status != STATUS_KEY_NOT_FOUND) return false;
    return relabel_disk(position_block, result.clashed, SCRATCH_LABEL, result.reason) &&
           (scanned = scan_disk(result.clashed, IMAGE_DRIVE, position_block)) == SCAN_COMPLETE &&
           relabel_disk(position_block, result.clashed, result.label, result.reason) &&
           relabel_disk(position_block, SCRATCH_LABEL, result.clashed, result.reason);
}

// The pool's records of the root under `label`, inserted in the order the scan would insert them.
bool insert_records(uint8_t* position_block, std::vector<CatalogRecord>& records, const char* label) {
    label_records(records, label);
    char key[KEY_BUFFER_SIZE];
    for (CatalogRecord& record : records) {
        uint16_t length = CATALOG_RECORD_SIZE;
        if (record_manager_call(OP_INSERT, position_block, record.bytes, &length, key, KEY_LABEL) != STATUS_OK)
            return false;
    }
    return true;
}

// The root's records under `label`: the pool's, or those the scan of the drive makes.
ScanResult record_root(uint8_t* position_block, ImageScan* scan, const char* label) {
    if (!scan) return scan_disk(label, IMAGE_DRIVE, position_block);
    return insert_records(position_block, scan->root.records, label) ? SCAN_COMPLETE : SCAN_FAILED;
}

// The image into the catalogue unless an earlier image of the run has its label.
DiskResult add_labelled_image(DiskBatch& batch, const char* path, ImageScan* scan, const AddSettings& settings,
                              const RunLabels& labels) {
    uint8_t* position_block = batch.position_block;
    DiskResult result{};
    if (!scan) insert_image(path);
    if (!image_label(path, scan, settings, result)) return result;
    if (labels.count(std::string(result.label, DISK_LABEL_SIZE)) != 0) {
        result.outcome = DiskOutcome::label_taken_in_run;
        return result;
    }
    uint16_t begun = begin_disk(batch);
    if (begun != STATUS_OK) {
        result.outcome = begun == STATUS_BUSY ? DiskOutcome::busy : DiskOutcome::not_written;
        return result;
    }
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, result.label, DISK_LABEL_SIZE);
    uint16_t status = label_get(OP_GET_EQUAL, position_block, key);
    bool catalogued = status == STATUS_OK;
    DeepDisk disk;
    bool under_serial = catalogued && settings.on_clash == Clash::serial;
    if (catalogued && settings.on_clash != Clash::update) {
        DiskOutcome taken = under_serial ? take_serial_label(position_block, path, scan, settings, labels, disk, result)
                                         : DiskOutcome::already_catalogued;
        if (taken != DiskOutcome::added) {
            finish_disk(batch, false);
            result.outcome = taken;
            return result;
        }
        catalogued = false;  // a disk of its own, under its serial's label
    }
    ScanResult scanned = SCAN_FAILED;
    // The pool's records go in under the serial's label at once; the scan of the drive writes the
    // label the disk bears.
    bool completed = under_serial && !scan ? scan_under_serial(position_block, result, scanned)
                     : under_serial        ? (scanned = record_root(position_block, scan, result.label)) == SCAN_COMPLETE
                                           : (catalogued || status == STATUS_KEY_NOT_FOUND) &&
                                        (!catalogued || remove_disk_entries(position_block, key, KEY_LABEL)) &&
                                        (scanned = record_root(position_block, scan, result.label)) == SCAN_COMPLETE;
    // The label held no records before the pool's went in (none, or every one removed), and no
    // other writer comes in during the transaction: they are the label's records.
    if (completed) {
        result.entries = scan ? static_cast<long>(scan->root.records.size()) : count_entries(position_block, result.label);
        completed = result.entries >= 0;
    }
    bool deep_failed = false, unreadable_whole = false;
    if (completed && result.entries > 0 && !settings.root_only) {
        deep_failed =
            !catalogue_whole_disk(batch, path, scan, settings, disk, under_serial, result, unreadable_whole);
        completed = !deep_failed;
    }
    if (!finish_disk(batch, completed)) {
        result.entries = 0;
        bool error = !scan && critical_error_seen(&result.critical_error);
        if (deep_failed) {
            result.outcome = unreadable_whole ? DiskOutcome::unreadable : DiskOutcome::not_written;
        } else if (error && result.critical_error != DISK_CHANGED_ERROR) {
            result.outcome = DiskOutcome::unreadable;
        } else {
            result.outcome = error || scanned == SCAN_DISK_CHANGED ? DiskOutcome::changed : DiskOutcome::not_written;
        }
    } else if (catalogued) {
        result.outcome = result.entries > 0 ? DiskOutcome::updated : DiskOutcome::emptied;
    } else {
        result.outcome = result.entries > 0 ? DiskOutcome::added : DiskOutcome::empty;
    }
    return result;
}

}  // namespace

DiskResult add_image(DiskBatch& batch, const char* path, ImageScan* scan, const AddSettings& settings,
                     RunLabels& labels) {
    if (scan && scan->changed) {
        DiskResult changed{};
        changed.outcome = DiskOutcome::changed;
        return changed;
    }
    if (scan && !scan->read) scan = nullptr;
    DiskResult result = add_labelled_image(batch, path, scan, settings, labels);
    // What the pool read cleanly is neither short nor damaged in its root.
    result.short_image = !scan && image_is_short();
    result.damaged_directory = !scan && directory_damaged();
    bool in_catalogue = result.outcome == DiskOutcome::added || result.outcome == DiskOutcome::updated ||
                        result.outcome == DiskOutcome::emptied || result.outcome == DiskOutcome::already_catalogued ||
                        result.outcome == DiskOutcome::serial_catalogued || result.outcome == DiskOutcome::no_serial;
    if (in_catalogue) labels.emplace(std::string(result.label, DISK_LABEL_SIZE), path);
    if (in_catalogue && result.clashed[0]) labels.emplace(std::string(result.clashed, DISK_LABEL_SIZE), path);
    return result;
}
