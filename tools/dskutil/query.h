// What find looks for: DOS patterns over NAME.EXT (as DOS reads them: letters in upper case, "*"
// fills the rest of its part with "?"), optionally on one disk; and the key path whose order
// brings a pattern's matches together, so that find reads only that part of the catalogue.
#pragma once
#include <cstdint>

#include "walk.h"
#include "store/catalog_record.h"

constexpr int PATTERN_LENGTH = 11;

// A shell word (UTF-8) as an 11-character pattern; false when it names no file (empty, a path,
// a drive) or holds a character that code page 437 lacks.
bool parse_find_pattern(const char* word, uint8_t pattern[PATTERN_LENGTH]);
// A disk label given as LABEL (up to 11 characters) or in its dotted form (ABCDEFGH.IJK) as the
// 11-character DiskLabel, blank padded, its letters as given; false when it cannot be one.
bool parse_disk_label(const char* word, char label[DISK_LABEL_SIZE + 1]);

// The walk for a pattern: with a label, that disk's records (key 2) from the name's leading
// literal characters on; else by name (key 1) when the name begins with a literal character; else
// by extension (key 3) when the whole extension is literal; else the whole file by name.
KeyRange key_range_for(const uint8_t pattern[PATTERN_LENGTH], const char* label);

// Whether the record's name fits the pattern and, when a label is given, it is that disk's.
bool entry_matches(const uint8_t pattern[PATTERN_LENGTH], const char* label, const CatalogRecord& record);
