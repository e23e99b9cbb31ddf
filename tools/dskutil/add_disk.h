// One disk image into the catalogue as F1 adds a disk (as F2 updates one with Clash::update), under
// a savepoint of its own in the batch's transaction: the disk is in the catalogue wholly as before
// or wholly as read. The label is looked up inside the transaction, so that two processes adding
// at once never both add one label; an image is only read, never written. Unless `root_only`, the
// disk is also read whole into the deep tables under that savepoint (a disk that cannot be read
// whole is not catalogued at all). The root's records and the whole-disk read come from the scan
// pool when it read the image cleanly, and otherwise from the machine, with the image in drive A.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/catalog_record.h"

struct DiskBatch;
struct ImageScan;

// What becomes of a disk whose label is already catalogued: skipped, replacing that disk (as F2
// does), or catalogued under its volume serial number written as a label (1A2B-3C4D).
enum class Clash { skip, update, serial };

struct AddSettings {
    Clash on_clash;
    bool label_from_name;  // an unlabelled image takes its label from its file name
    bool root_only;        // the root's records alone, as dsklog reads a disk
    bool hashes;           // the whole-disk read computes each file's checksums
};

enum class DiskOutcome {
    added,
    updated,
    emptied,             // updated, and it has no entries now: it has left the catalogue
    already_catalogued,  // skipped
    serial_catalogued,   // skipped: the label and the serial's label are both catalogued
    no_serial,           // skipped: the label is catalogued and the disk has no serial
    label_taken_in_run,  // skipped: an earlier image of the run has that label
    unlabelled,          // skipped
    no_label_in_name,    // skipped
    empty,               // skipped: no entries, so nothing to add
    unreadable,          // failed on a critical error, or (with `reason`) when read whole
    changed,             // failed: another disk was in the drive by the end of the scan, or the file changed
    busy,                // failed: another process kept the catalogue
    not_written,         // failed: the catalogue would not take the disk
};

struct DiskResult {
    DiskOutcome outcome;
    char label[DISK_LABEL_SIZE + 1];  // the DiskLabel used, once known
    char clashed[DISK_LABEL_SIZE + 1];  // the disk's own label when `label` is its serial's; else empty
    long entries;                     // the disk's records now in the catalogue
    uint8_t critical_error;           // for unreadable
    bool short_image;                 // shorter than its volume: what it holds was read
    bool damaged_directory;           // a directory's chain broke: the entries before the break were read
    std::string reason;               // why the whole-disk read or its store failed; empty: it did not
    std::vector<std::string> warnings;  // of the whole-disk read: directories left out, nesting cut
    long damaged_files;                 // of the whole-disk read: files whose chains are damaged
};

// The DiskLabels that images of one run have been catalogued under (or found catalogued), each
// with the first image of that label; two images of one label in a run would otherwise make the
// second replace the first.
using RunLabels = std::map<std::string, std::string>;

// `labels`: an image whose label is there is skipped; one that is catalogued, or found to be, adds
// its label (both labels when it went under its serial's). `scan`: the pool's read of the image
// (nullptr, or one that did not read it: the machine reads it; one that found the file changing:
// the image fails); what it holds may be moved from.
DiskResult add_image(DiskBatch& batch, const char* path, ImageScan* scan, const AddSettings& settings,
                     RunLabels& labels);
