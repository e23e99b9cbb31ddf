#include "store/catalog_record.h"

#include <cstring>

const pc::FileLayout& catalog_file_layout() {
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
    pack_name(reinterpret_cast<const char*>(search_result + 30), packed);
    std::memcpy(record->bytes + FIELD_NAME, packed, 11);
    std::memcpy(record->bytes + FIELD_LABEL, disk_label, DISK_LABEL_SIZE);
    record->bytes[FIELD_ATTRIBUTE] = search_result[21];
    std::memcpy(record->bytes + FIELD_TIME, search_result + 22, 2);
    std::memcpy(record->bytes + FIELD_DATE, search_result + 24, 2);
    std::memcpy(record->bytes + FIELD_SIZE, search_result + 26, 4);
}
