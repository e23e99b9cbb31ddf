#include "walk.h"

#include <cstring>

#include "store/record_manager.h"

namespace {

bool on_record(const CatalogWalk& walk) {
    return walk.status == STATUS_OK && std::memcmp(walk.key, walk.range.prefix, walk.range.length) == 0;
}

uint16_t get(CatalogWalk& walk, int16_t operation) {
    uint16_t length = CATALOG_RECORD_SIZE;
    return record_manager_call(operation, walk.position_block, walk.record.bytes, &length, walk.key,
                               walk.range.key_number);
}

}  // namespace

bool walk_first(CatalogWalk& walk) {
    // Get Greater finds the first key above the one it is given: give it the key just below the
    // prefix followed by zero bytes, so that a key equal to the prefix is found as well.
    std::memset(walk.key, 0, sizeof walk.key);
    std::memcpy(walk.key, walk.range.prefix, walk.range.length);
    int i = CATALOG_KEY_LENGTH - 1;
    while (i >= 0 && walk.key[i] == 0) walk.key[i--] = 0xFF;
    if (i < 0) {
        walk.status = get(walk, OP_GET_FIRST);
    } else {
        --walk.key[i];
        walk.status = get(walk, OP_GET_GREATER);
    }
    return on_record(walk);
}

bool walk_next(CatalogWalk& walk) {
    walk.status = get(walk, OP_GET_NEXT);
    return on_record(walk);
}

bool walk_ended_well(const CatalogWalk& walk) {
    return walk.status == STATUS_OK || walk.status == STATUS_END_OF_FILE;
}
