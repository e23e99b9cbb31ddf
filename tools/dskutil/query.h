// What find looks for: DOS patterns over NAME.EXT (as DOS reads them: letters in upper case, "*"
// fills the rest of its part with "?"), optionally on one disk; and the key path whose order
// brings a pattern's matches together, so that find reads only that part of the catalogue. For
// disks read whole also patterns of paths, of long names, and content hashes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

// A word with a \ or / as a path pattern: a DOS pattern for each level, anchored at the root
// ("GAMES/*.EXE" is "\GAMES\*.EXE"). False when a level is empty or not a DOS pattern.
using PathPattern = std::vector<std::array<uint8_t, PATTERN_LENGTH>>;
bool parse_path_pattern(const char* word, PathPattern& pattern);
// Whether a DOS path in code page 437 ("\GAMES\DOOM.EXE") fits it, level by level.
bool path_matches(const PathPattern& pattern, const std::string& dos_path);
// Whether the last name of a DOS path fits an 11-character pattern.
bool last_name_matches(const uint8_t pattern[PATTERN_LENGTH], const std::string& dos_path);

// The characters of a UTF-8 text, folded to lower case; a byte that begins no character stands
// for itself, so that any text can be compared.
std::u32string folded(const std::string& text);

// Whether a UTF-8 long name fits a UTF-8 word in which * stands for any characters and ? for one;
// letters match in either case (Unicode's simple case folding, as the C.UTF-8 locale has it).
bool long_name_matches(const std::string& word, const std::string& long_name);
// The same with the word folded already (see folded), for a word tested against many names.
bool folded_name_matches(const std::u32string& folded_word, const std::string& long_name);

// A content hash to look for: 64 hex digits are a SHA-256, 8 a CRC-32; false for anything else.
struct ContentHash {
    bool sha256;  // else a CRC-32
    uint8_t digest[32];
    uint32_t crc32;
};
bool parse_content_hash(const char* word, ContentHash& hash);
