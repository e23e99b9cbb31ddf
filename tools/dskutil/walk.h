// Walks through the catalogue in the order of one key path, over the records whose key value
// begins with given bytes: one seek to the first of them, then Get Next until the key leaves the
// range. With no bytes given the walk covers the whole file.
#pragma once
#include <cstdint>

#include "store/catalog_record.h"

constexpr int CATALOG_KEY_LENGTH = 22;  // keys 1 to 3

struct KeyRange {
    int16_t key_number;
    uint8_t prefix[CATALOG_KEY_LENGTH];
    int length;  // 0: every record
};

struct CatalogWalk {
    uint8_t* position_block;
    KeyRange range;
    CatalogRecord record;        // the record the walk stands on
    uint8_t key[KEY_BUFFER_SIZE];  // its key value
    uint16_t status;             // of the last Get
};

// Stands on the range's first record (false when there is none); walk_next moves to the next
// one (false past the last).
bool walk_first(CatalogWalk& walk);
bool walk_next(CatalogWalk& walk);
// After the walk: true when it ended at the end of the range or of the file, false when a read
// failed on the way.
bool walk_ended_well(const CatalogWalk& walk);
