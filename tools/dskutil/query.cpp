#include "query.h"

#include <cstring>
#include <string>

#include "text.h"
#include "platform/fat/dos_names.h"

namespace {

// How many of the first `count` pattern characters are literal.
int literal_length(const uint8_t* pattern, int count) {
    int n = 0;
    while (n < count && pattern[n] != '?') ++n;
    return n;
}

}  // namespace

bool parse_find_pattern(const char* word, uint8_t pattern[PATTERN_LENGTH]) {
    std::string text;
    return utf8_to_cp437(word, text) && pc::fat::parse_pattern(text.c_str(), pattern);
}

bool parse_disk_label(const char* word, char label[DISK_LABEL_SIZE + 1]) {
    std::string text;
    if (!utf8_to_cp437(word, text) || text.empty()) return false;
    size_t dot = text.find('.');
    bool fits = dot == std::string::npos ? text.size() <= DISK_LABEL_SIZE
                                         : dot <= 8 && text.size() - dot - 1 <= 3 && text.find('.', dot + 1) == std::string::npos;
    if (!fits) return false;
    pack_name(text.c_str(), label);
    return true;
}

KeyRange key_range_for(const uint8_t pattern[PATTERN_LENGTH], const char* label) {
    KeyRange range{};
    if (label) {
        range.key_number = KEY_LABEL_NAME_EXT;
        std::memcpy(range.prefix, label, DISK_LABEL_SIZE);
        int n = literal_length(pattern, PATTERN_LENGTH);
        std::memcpy(range.prefix + DISK_LABEL_SIZE, pattern, n);
        range.length = DISK_LABEL_SIZE + n;
    } else if (pattern[0] != '?') {
        range.key_number = KEY_NAME_EXT_LABEL;
        range.length = literal_length(pattern, PATTERN_LENGTH);
        std::memcpy(range.prefix, pattern, range.length);
    } else if (literal_length(pattern + 8, 3) == 3) {
        range.key_number = KEY_EXT_NAME_LABEL;
        std::memcpy(range.prefix, pattern + 8, 3);
        range.length = 3;
    } else {
        range.key_number = KEY_NAME_EXT_LABEL;
    }
    return range;
}

bool entry_matches(const uint8_t pattern[PATTERN_LENGTH], const char* label, const CatalogRecord& record) {
    if (label && std::memcmp(record.bytes + FIELD_LABEL, label, DISK_LABEL_SIZE) != 0) return false;
    return pc::fat::name_matches(pattern, record.bytes + FIELD_NAME);
}
