#include "platform/fat/label_creation.h"

#include <cstring>

#include "platform/fat/directory_entries.h"

namespace pc::fat {

namespace {

LabelStatus refused(Status s) { return s == Status::missing ? LabelStatus::missing : LabelStatus::failure; }

}  // namespace

LabelStatus plan_label(const Volume& v, const uint8_t name[NAME_LENGTH], uint16_t time, uint16_t date,
                       LabelWrite& w) {
    DirectoryCursor cursor;
    if (Status s = open_directory(v, root_directory(v), 0, cursor); s != Status::ok) return refused(s);
    bool have_slot = false;
    uint32_t slot = 0;  // byte offset of the free entry in w.sector
    for (;;) {
        uint8_t* entry = nullptr;
        Status s = read_entry(v, cursor, entry);
        if (s == Status::end) break;
        if (s != Status::ok) return refused(s);
        if (is_label_entry(entry)) return LabelStatus::exists;
        uint8_t first = entry[dir_entry::NAME.offset];
        bool free_slot = first == END_OF_DIRECTORY || first == DELETED_ENTRY;
        if (free_slot && !have_slot) {
            have_slot = true;
            w.sector_offset = cursor.sector_offset;
            std::memcpy(w.sector, cursor.sector, v.sector_size);
            slot = static_cast<uint32_t>(entry - cursor.sector);
        }
        if (entry_kind(entry) == EntryKind::end) break;
    }
    if (!have_slot) return LabelStatus::full;

    w.sector_size = v.sector_size;
    std::memcpy(w.name, name, NAME_LENGTH);
    uint8_t* entry = w.sector + slot;
    std::memset(entry, 0, ENTRY_SIZE);
    std::memcpy(at(entry, dir_entry::FULL_NAME), name, NAME_LENGTH);
    put(entry, dir_entry::ATTRIBUTE, LABEL_ATTRIBUTE);
    put(entry, dir_entry::TIME, time);
    put(entry, dir_entry::DATE, date);
    w.boot_label_offset = v.label_offset;
    w.backup_label_offset = v.backup_label_offset;
    return LabelStatus::ok;
}

}  // namespace pc::fat
