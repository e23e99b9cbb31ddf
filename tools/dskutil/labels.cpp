/*
 * Finds and counts catalogued disks by label, comparing without regard to ASCII case where a near
 * match is wanted. The search reads one record per distinct label, while the count walks the
 * entries that share the label as a key prefix. Both run on the caller's position block.
 */
#include "labels.h"

#include <cstring>

#include "walk.h"
#include "store/record_manager.h"

namespace {

char folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

uint16_t label_get(int16_t operation, uint8_t* position_block, char* key) {
    CatalogRecord record;
    uint16_t length = CATALOG_RECORD_SIZE;
    return record_manager_call(operation, position_block, record.bytes, &length, key, KEY_LABEL);
}

}  // namespace

bool labels_alike(const char* a, const char* b) {
    for (int i = 0; i < DISK_LABEL_SIZE; ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

bool catalogued_labels_alike(uint8_t* position_block, const char* label, std::vector<std::string>& found) {
    char key[KEY_BUFFER_SIZE] = {};
    uint16_t status = label_get(OP_GET_FIRST, position_block, key);
    for (; status == STATUS_OK; status = label_get(OP_GET_GREATER, position_block, key))
        if (labels_alike(key, label)) found.emplace_back(key, DISK_LABEL_SIZE);
    // Any other status is a failed read; labels found before it stay in `found`.
    return status == STATUS_END_OF_FILE;
}

long entries_of_label(uint8_t* position_block, const char* label) {
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range.key_number = KEY_LABEL_NAME_EXT;
    std::memcpy(walk.range.prefix, label, DISK_LABEL_SIZE);
    walk.range.length = DISK_LABEL_SIZE;
    long count = 0;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) ++count;
    // A broken walk gives -1, so 0 means that the label has no entries.
    return walk_ended_well(walk) ? count : -1;
}
