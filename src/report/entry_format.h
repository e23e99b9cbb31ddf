// How a catalogue entry is shown: the eleven values taken from a record, the entry line and the
// column header above it, the same on the screen and in the listing file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/catalog_record.h"

// Every formatted heading and entry line fits this buffer.
constexpr int LINE_BUFFER_SIZE = 80;

struct EntryValues {
    char name[9];        // at most 8 characters
    char extension[4];   // at most 3
    char label[12];      // at most 11
    uint32_t size;
    int month, day, year;  // year - 1900: 86, 99, 100, ...
    int hour, minute;      // hour 0 to 12; 13 to 23 become 1 to 11 with 'p'
    char half_day;         // 'a' or 'p'
    int second;            // 0 to 62, even; the listings never show it
    char attributes[4];    // "R", "H", "S" in that order, as the bits are set
};

EntryValues entry_values(const CatalogRecord& record);

// The 53-column entry line (wider when the size has more than six digits), without a line end.
// Both return the length of the text left in `line`.
size_t format_entry_line(char* line, size_t size, const EntryValues& values);
// The column header, as wide as an entry line, without a line end.
size_t format_column_header(char* line, size_t size);
