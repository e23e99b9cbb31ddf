/*
 * Defines the catalogue file's keys and fills its records from DOS search results. Name and
 * extension are packed into blank-padded columns at the offsets the key segments name, so packing,
 * field offsets and keys have to change together.
 */
#include "store/catalog_record.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "dos/dos_layouts.h"

const pc::FileLayout& catalog_file_layout() {
    // Built once, on the first call; later calls return the same object.
    static const pc::FileLayout layout = [] {
        pc::FileLayout s{};
        s.record_length = CATALOG_RECORD_SIZE;
        s.key_count = 4;
        // Every key allows duplicates: a damaged directory may hold a name twice, and the
        // catalogue keeps both entries rather than dropping one.
        s.keys[KEY_LABEL] = {1, {{FIELD_LABEL, 11}}, true};
        s.keys[KEY_NAME_EXT_LABEL] = {3, {{FIELD_NAME, 8}, {FIELD_EXTENSION, 3}, {FIELD_LABEL, 11}}, true};
        s.keys[KEY_LABEL_NAME_EXT] = {3, {{FIELD_LABEL, 11}, {FIELD_NAME, 8}, {FIELD_EXTENSION, 3}}, true};
        s.keys[KEY_EXT_NAME_LABEL] = {3, {{FIELD_EXTENSION, 3}, {FIELD_NAME, 8}, {FIELD_LABEL, 11}}, true};
        return s;
    }();
    return layout;
}

// README.TXT becomes "README  TXT". Without a dot, up to 11 characters run straight on, as a label
// needs. More than 8 before the dot push into the extension: ABCDEFGHIJ.TXT gives "ABCDEFGHIJT".
void pack_name(const char* source, char* target) {
    int out = 0;
    const char* p = source;
    while (*p && *p != '.' && out < 11) target[out++] = *p++;
    if (*p == '.') {
        while (out < 8) target[out++] = ' ';
        ++p;
        while (*p && out < 11) target[out++] = *p++;
    }
    while (out < 11) target[out++] = ' ';
    target[11] = '\0';
}

void build_catalog_record(const char* disk_label, const uint8_t* search_result, CatalogRecord* record) {
    char packed[12];
    namespace f = find_area;
    pack_name(reinterpret_cast<const char*>(field_at(search_result, f::NAME)), packed);
    // The 11 bytes fill name and extension, which adjoin; the NUL stays behind.
    std::memcpy(record->bytes + FIELD_NAME, packed, 11);
    // Copies 11 bytes without looking for a NUL, so the label must already be padded.
    std::memcpy(record->bytes + FIELD_LABEL, disk_label, DISK_LABEL_SIZE);
    // Numbers go over as DOS gave them: little-endian in both.
    for (auto [at, field] : {std::pair{FIELD_ATTRIBUTE, f::ATTRIBUTE}, std::pair{FIELD_TIME, f::TIME},
                             std::pair{FIELD_DATE, f::DATE}, std::pair{FIELD_SIZE, f::SIZE}})
        std::memcpy(record->bytes + at, field_at(search_result, field), field.size);
}
