// Directory searches as DOS makes them: entries in directory order, the directory ending at a first
// byte 00h, deleted (E5h) and long-name entries passed over.
#pragma once
#include <cstdint>

#include "platform/fat/dos_names.h"
#include "platform/fat/fat_volume.h"

namespace pc::fat {

enum class EntryKind : uint8_t { end, unused, used };
EntryKind entry_kind(const uint8_t* entry);

inline bool is_label_entry(const uint8_t* entry) {
    return entry_kind(entry) == EntryKind::used && (get(entry, dir_entry::ATTRIBUTE) & ATTR_VOLUME) != 0;
}

struct Found {
    uint32_t index;  // the entry's number in its directory
    uint8_t entry[ENTRY_SIZE];
};

// The first entry from the cursor's position on whose name fits `pattern` and whose attribute the
// search mask `mask` selects; the cursor is left just past it, where the next search carries on.
// Status::end when there is none.
Status find_from(const Volume& volume, DirectoryCursor& cursor, const uint8_t pattern[NAME_LENGTH], uint8_t mask,
                 Found& found);

// The same from entry `index` of `directory`, with a cursor of its own.
Status find_entry(const Volume& volume, uint32_t directory, uint32_t index, const uint8_t pattern[NAME_LENGTH],
                  uint8_t mask, Found& found);

// The first volume-label entry of the root directory whose name fits `pattern`.
Status find_label(const Volume& volume, const uint8_t pattern[NAME_LENGTH], Found& found);

}  // namespace pc::fat
