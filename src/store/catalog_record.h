// The catalogue file's 40-byte entry record, its four key paths, and how a record is made from
// a directory search result.
#pragma once
#include <cstdint>

#include "platform/engine/record_engine.h"

constexpr int CATALOG_RECORD_SIZE = 40;
constexpr int DISK_LABEL_SIZE = 11;
constexpr int KEY_BUFFER_SIZE = 23;

// Field offsets within the record (little-endian numbers, blank-padded texts).
enum CatalogField : int {
    FIELD_NAME = 0,        // 8
    FIELD_EXTENSION = 8,   // 3
    FIELD_LABEL = 11,      // 11
    FIELD_ATTRIBUTE = 22,  // 1
    FIELD_DATE = 23,       // 2
    FIELD_TIME = 25,       // 2
    FIELD_SIZE = 27,       // 4
    FIELD_FILLER = 31,     // 9
};

struct CatalogRecord {
    uint8_t bytes[CATALOG_RECORD_SIZE];
};

// Key numbers of the catalogue file.
enum CatalogKey : int16_t {
    KEY_LABEL = 0,               // label
    KEY_NAME_EXT_LABEL = 1,      // name, extension, label
    KEY_LABEL_NAME_EXT = 2,      // label, name, extension
    KEY_EXT_NAME_LABEL = 3,      // extension, name, label
};

// The record length and the four key paths, as a new catalogue file is made with them.
const pc::FileLayout& catalog_file_layout();

// A dotted name or label into the 11-character form, NUL-terminated (target of 12 bytes).
void pack_name(const char* source, char* target);

// Fills a record from a DOS find result (the transfer area of find first and next) and the
// disk's label. Bytes 31 to 39 are left as they are.
void build_catalog_record(const char* disk_label, const uint8_t* search_result, CatalogRecord* record);
