// DOS's rules for names: a directory entry's 11-character name (8 + 3, blank padded), search
// patterns with * and ?, the dotted NAME.EXT that DOS reports, paths with a drive letter, and the
// attribute rules of a directory search.
#pragma once
#include <cstdint>

#include "platform/fat/fat_layouts.h"

namespace pc::fat {

constexpr uint32_t NAME_LENGTH = dir_entry::FULL_NAME.size;
constexpr uint32_t DOTTED_LENGTH = 13;  // NAME.EXT and its terminator

// First bytes of an entry's name: the end of the directory, a deleted entry, and a name whose
// first character is E5h.
constexpr uint8_t END_OF_DIRECTORY = 0x00;
constexpr uint8_t DELETED_ENTRY = 0xE5;
constexpr uint8_t STORED_E5 = 0x05;

constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_DEVICE = 0x40;     // a character device's; no entry on disk has it
constexpr uint8_t ATTR_LONG_NAME = 0x0F;  // all four low bits: a long-name entry

// A path's drive (0 = A; -1 when it names none) and the text after "X:".
struct DrivePath {
    int drive;
    const char* rest;
};
DrivePath split_drive(const char* path);

// A search pattern ("*.*", "A?C.D*", optionally after "\") in the 11-character form, "*" filling
// the rest of its part with "?". False when the text names no file of the directory (a
// subdirectory part, an empty name).
bool parse_pattern(const char* text, uint8_t pattern[NAME_LENGTH]);

// A file name to create ("NAME.EXT", optionally after "\") in the 11-character form, upper case.
// False for an empty or too long part, a wildcard or a character DOS refuses in names.
bool parse_name(const char* text, uint8_t name[NAME_LENGTH]);

// Whether the entry's name (its first 11 bytes) fits the pattern; a first byte 05h stands for E5h.
bool name_matches(const uint8_t pattern[NAME_LENGTH], const uint8_t* entry);

// The entry's name as DOS reports it: NAME.EXT without trailing blanks, the dot only before an
// extension, NUL-terminated and zero-filled.
void dotted_name(const uint8_t* entry, char out[DOTTED_LENGTH]);

// DOS's search rule for mask `mask`: a volume-label entry only when the mask asks for labels; any
// other entry when its hidden, system and directory bits are all in the mask.
bool attribute_selected(uint8_t attribute, uint8_t mask);

}  // namespace pc::fat
