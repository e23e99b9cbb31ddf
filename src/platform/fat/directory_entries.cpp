/*
 * Walks a FAT directory entry by entry to the first one in use that passes an attribute filter and
 * matches a name pattern, and hands back a copy with its index. The finders differ in where the
 * cursor starts and which filter they pass to the one shared loop.
 */
#include "platform/fat/directory_entries.h"

#include <cstring>

namespace pc::fat {

namespace {

using Selector = bool (*)(const uint8_t* entry, uint8_t mask);

uint8_t attribute_of(const uint8_t* entry) { return static_cast<uint8_t>(get(entry, dir_entry::ATTRIBUTE)); }

bool by_mask(const uint8_t* entry, uint8_t mask) { return attribute_selected(attribute_of(entry), mask); }
// The mask is ignored. Long-name slots carry the volume bit too, but search has dropped them as
// unused by then.
bool label_only(const uint8_t* entry, uint8_t) { return (attribute_of(entry) & ATTR_VOLUME) != 0; }

Status search(const Volume& v, DirectoryCursor& cursor, const uint8_t pattern[NAME_LENGTH], uint8_t mask,
              Selector selected, Found& found) {
    for (;;) {
        // Noted before the read, which moves the cursor on: found.index must name this entry, not
        // the next.
        uint32_t at = cursor.index;
        uint8_t* entry = nullptr;
        Status s = read_entry(v, cursor, entry);
        if (s != Status::ok) return s;
        EntryKind kind = entry_kind(entry);
        if (kind == EntryKind::end) return Status::end;
        if (kind == EntryKind::used && selected(entry, mask) && name_matches(pattern, entry)) {
            found.index = at;
            std::memcpy(found.entry, entry, ENTRY_SIZE);
            return Status::ok;
        }
    }
}

}  // namespace

EntryKind entry_kind(const uint8_t* entry) {
    uint8_t first = entry[dir_entry::NAME.offset];
    if (first == END_OF_DIRECTORY) return EntryKind::end;
    // All the long-name bits must be set: a label's 0x08 masked with 0x0F stays 0x08 and counts as
    // used, while 0x0F is a slot.
    bool long_name_slot = (get(entry, long_name::ATTRIBUTE) & ATTR_LONG_NAME) == ATTR_LONG_NAME;
    if (first == DELETED_ENTRY || long_name_slot) return EntryKind::unused;
    return EntryKind::used;
}

Status find_from(const Volume& v, DirectoryCursor& cursor, const uint8_t pattern[NAME_LENGTH], uint8_t mask,
                 Found& found) {
    // Another call with the same cursor goes on after the last match.
    return search(v, cursor, pattern, mask, by_mask, found);
}

Status find_entry(const Volume& v, uint32_t directory, uint32_t index, const uint8_t pattern[NAME_LENGTH],
                  uint8_t mask, Found& found) {
    DirectoryCursor cursor;
    Status s = open_directory(v, directory, index, cursor);
    return s == Status::ok ? find_from(v, cursor, pattern, mask, found) : s;
}

Status find_label(const Volume& v, const uint8_t pattern[NAME_LENGTH], Found& found) {
    DirectoryCursor cursor;
    Status s = open_directory(v, root_directory(v), 0, cursor);
    return s == Status::ok ? search(v, cursor, pattern, 0, label_only, found) : s;
}

}  // namespace pc::fat
