// The two catalogue walks of the disk commands: recording a disk's directory, and deleting
// every record of one label. Each tells whether it got to its end, so that the command can
// abort its transaction when it did not.
#pragma once
#include <cstdint>

enum ScanResult : int16_t {
    SCAN_COMPLETE,      // every entry recorded
    SCAN_FAILED,        // a find failed before the directory's end, or an insert failed
    SCAN_DISK_CHANGED,  // the disk no longer bears `disk_label` after the search (another disk
                        // was put in meanwhile); a disk scanned under a label it does not bear
                        // must still bear none
};

// Inserts one record per entry of the current directory of `drive` (hidden, system and
// subdirectory entries included, the volume label not), in the order DOS returns them.
ScanResult scan_disk(const char* disk_label, int16_t drive, uint8_t* position_block);

// Deletes the current record and every following one, in `key_number` order, whose first 11 key
// bytes equal those of `key` (the label). The position block must stand on the label's first
// record. The key buffer is overwritten with the key of the record after them.
// False when a delete or a read failed before the label's records ended.
bool remove_disk_entries(uint8_t* position_block, char* key, int16_t key_number);
