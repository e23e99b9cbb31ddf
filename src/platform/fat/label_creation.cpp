#include "platform/fat/label_creation.h"

#include <cstring>

#include "platform/fat/directory_entries.h"

namespace pc::fat {

namespace {

void put_word(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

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
        bool free_slot = entry[0] == 0x00 || entry[0] == DELETED_ENTRY;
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
    std::memcpy(entry, name, NAME_LENGTH);
    entry[11] = LABEL_ATTRIBUTE;
    put_word(entry + 22, time);
    put_word(entry + 24, date);
    w.boot_label_offset = v.label_offset;
    w.backup_label_offset = v.backup_label_offset;
    return LabelStatus::ok;
}

}  // namespace pc::fat
