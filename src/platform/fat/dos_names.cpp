/*
 * Turns DOS path text into the blank-padded 11-character form of directory entries and tests
 * entries against it. split_drive comes first, since both parsers refuse a colon; its rest goes to
 * parse_pattern for a search or parse_name for a name to create. name_matches and
 * attribute_selected then judge raw entries, and dotted_name turns one back into text. The
 * functions share no state and write only to the caller's buffers.
 */
#include "platform/fat/dos_names.h"

#include <cstring>

namespace pc::fat {

namespace {

constexpr uint32_t BASE = dir_entry::NAME.size;
constexpr uint32_t EXT = dir_entry::EXTENSION.offset;
constexpr uint32_t EXT_SIZE = dir_entry::EXTENSION.size;

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool separator(char c) { return c == '\\' || c == '/'; }

const char* skip_root(const char* text) { return separator(*text) ? text + 1 : text; }

// Characters DOS never accepts in a file name.
bool refused(uint8_t c) { return c < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr; }

// One part of a pattern (name or extension) into `out` of `width` characters; returns where it ended.
const char* pattern_part(const char* p, uint8_t* out, uint32_t width) {
    uint32_t i = 0;
    // Characters beyond the width are dropped but still walked over, so the caller gets a pointer
    // to the dot or the terminator. "A*B" gives A and seven "?"; the B no longer fits.
    for (; *p != '\0' && *p != '.'; ++p) {
        if (*p == '*') {
            while (i < width) out[i++] = '?';
        } else if (i < width) {
            out[i++] = upper(static_cast<uint8_t>(*p));
        }
    }
    return p;
}

}  // namespace

DrivePath split_drive(const char* path) {
    uint8_t letter = upper(static_cast<uint8_t>(path[0]));
    if (letter >= 'A' && letter <= 'Z' && path[1] == ':') return {letter - 'A', path + 2};
    return {-1, path};
}

bool parse_pattern(const char* text, uint8_t pattern[NAME_LENGTH]) {
    const char* p = skip_root(text);
    for (const char* q = p; *q != '\0'; ++q)
        if (separator(*q) || *q == ':') return false;
    if (*p == '\0') return false;
    std::memset(pattern, ' ', NAME_LENGTH);
    p = pattern_part(p, pattern, BASE);
    // Without a dot the extension stays blank, so "*" fits only names that have none, while "*.*"
    // fits all.
    if (*p == '.') pattern_part(p + 1, pattern + EXT, EXT_SIZE);
    return true;
}

bool parse_name(const char* text, uint8_t name[NAME_LENGTH]) {
    const char* p = skip_root(text);
    std::memset(name, ' ', NAME_LENGTH);
    uint32_t length = 0;
    uint32_t width = BASE;
    uint8_t* part = name;
    for (; *p != '\0'; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        // Only the first dot switches to the extension; a second one falls through to refused().
        if (c == '.' && part == name) {
            part = name + EXT;
            width = EXT_SIZE;
            length = 0;
            continue;
        }
        if (refused(c) || length == width) return false;
        part[length++] = upper(c);
    }
    // Catches empty text, a leading blank and a leading dot such as ".EXT".
    if (name[0] == ' ') return false;
    if (name[0] == DELETED_ENTRY) name[0] = STORED_E5;
    return true;
}

bool name_matches(const uint8_t pattern[NAME_LENGTH], const uint8_t* entry) {
    for (uint32_t i = 0; i < NAME_LENGTH; ++i) {
        // The pattern must hold E5h itself, as parse_pattern leaves it, not the 05h that
        // parse_name stores.
        uint8_t c = (i == 0 && entry[0] == STORED_E5) ? DELETED_ENTRY : entry[i];
        if (pattern[i] != '?' && pattern[i] != c) return false;
    }
    return true;
}

void dotted_name(const uint8_t* entry, char out[DOTTED_LENGTH]) {
    // The longest result, 8 + 1 + 3 characters, leaves the last zero as terminator.
    std::memset(out, 0, DOTTED_LENGTH);
    uint32_t name_end = BASE;
    while (name_end > 0 && entry[name_end - 1] == ' ') --name_end;
    uint32_t ext_end = EXT_SIZE;
    while (ext_end > 0 && entry[EXT + ext_end - 1] == ' ') --ext_end;
    uint32_t n = 0;
    for (uint32_t i = 0; i < name_end; ++i) out[n++] = static_cast<char>(entry[i]);
    if (name_end > 0 && entry[0] == STORED_E5) out[0] = static_cast<char>(DELETED_ENTRY);
    if (ext_end > 0) {
        out[n++] = '.';
        for (uint32_t i = 0; i < ext_end; ++i) out[n++] = static_cast<char>(entry[EXT + i]);
    }
}

bool attribute_selected(uint8_t attribute, uint8_t mask) {
    uint8_t asked = static_cast<uint8_t>(mask & ~(ATTR_READ_ONLY | ATTR_ARCHIVE | ATTR_DEVICE));
    if (attribute & ATTR_VOLUME) return (asked & ATTR_VOLUME) != 0;
    // A hidden directory (12h) under mask 10h leaves 02h, so it is passed over; mask 12h selects
    // it.
    return (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~asked) == 0;
}

}  // namespace pc::fat
