/*
 * Turns the words of a search into fixed 11-byte patterns, padded labels, folded text or hash
 * values, and tests catalogue records, DOS paths and long names against them. DOS names go through
 * code page 437 before they are packed, while long names are compared as folded Unicode
 * characters. For a walk of the catalogue, key_range_for picks a key and a prefix that narrow the
 * reading, and entry_matches must still test each record, since the prefix may cover more than the
 * pattern does. A path is tested level by level with the same 11-byte patterns.
 */
#include "query.h"

#include <locale.h>
#include <wctype.h>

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

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The levels of a path, split at its separators; a leading one is dropped (paths are anchored).
std::vector<std::string> levels_of(const std::string& path) {
    std::vector<std::string> levels;
    size_t start = !path.empty() && is_separator(path[0]) ? 1 : 0;
    // Running on to i == size() pushes the last level, which no separator ends. An empty path or a
    // lone "\" therefore gives one empty level, and "A\\B" an empty one in the middle.
    for (size_t i = start; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        levels.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return levels;
}

// Whether the level text[0, length) fits; find tests every name of a catalogue this way, so a
// short level is copied to the stack rather than into a string of its own.
bool level_matches(const uint8_t pattern[PATTERN_LENGTH], const char* text, size_t length) {
    char level[128];
    std::string longer;
    const char* terminated = level;
    // Strictly less, so that the NUL still fits: 127 characters use the stack, 128 the string. A
    // copy is needed at all because a level inside a path has no terminator of its own.
    if (length < sizeof level) {
        std::memcpy(level, text, length);
        level[length] = '\0';
    } else {
        longer.assign(text, length);
        terminated = longer.c_str();
    }
    char name[PATTERN_LENGTH + 1];  // pack_name ends it with a NUL
    pack_name(terminated, name);
    return pc::fat::name_matches(pattern, reinterpret_cast<const uint8_t*>(name));
}

}  // namespace

std::u32string folded(const std::string& text) {
    // Made on the first call and kept for the life of the process. It is null where the system has
    // no such locale; then only A to Z are folded.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length; 0 marks a byte that cannot begin a
        // character. For C3 89 the length is 2, c starts as 03, and the loop makes it 03 << 6 | 09
        // = C9, which folds to E9.
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length != 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // For a broken or cut-off sequence only the first byte is consumed, so the bytes after it
        // are read afresh and the loop still advances.
        if (!whole) {
            c = lead;
            length = 1;
        }
        if (utf8) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
        else if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        out += c;
        i += length;
    }
    return out;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    // Lengths are counted after conversion, so an accented letter is one character. "ABCDEFGH.IJK"
    // has its dot at 8 and 12 - 8 - 1 = 3 after it, and fits; a ninth character before the dot or
    // a second dot does not.
    bool fits = dot == std::string::npos ? text.size() <= DISK_LABEL_SIZE
                                         : dot <= 8 && text.size() - dot - 1 <= 3 && text.find('.', dot + 1) == std::string::npos;
    if (!fits) return false;
    pack_name(text.c_str(), label);
    return true;
}

KeyRange key_range_for(const uint8_t pattern[PATTERN_LENGTH], const char* label) {
    // Zeroed, so the last branch, which sets no prefix, leaves length 0: the whole file by name.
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

bool parse_path_pattern(const char* word, PathPattern& pattern) {
    pattern.clear();
    for (const std::string& level : levels_of(word)) {
        pattern.emplace_back();
        // On failure the levels parsed so far stay in `pattern`, so it is of use only after true.
        if (level.empty() || !parse_find_pattern(level.c_str(), pattern.back().data())) return false;
    }
    return true;
}

bool path_matches(const PathPattern& pattern, const std::string& dos_path) {
    // The levels as levels_of splits them, counted first and then each tested in place.
    size_t start = !dos_path.empty() && is_separator(dos_path[0]) ? 1 : 0;
    size_t levels = 1;
    // One level more than there are separators. The count must equal pattern.size() before the
    // second loop, which indexes pattern[level++] without a check of its own.
    for (size_t i = start; i < dos_path.size(); ++i) levels += is_separator(dos_path[i]);
    if (levels != pattern.size()) return false;
    size_t level = 0;
    for (size_t i = start; i <= dos_path.size(); ++i) {
        if (i < dos_path.size() && !is_separator(dos_path[i])) continue;
        if (!level_matches(pattern[level++].data(), dos_path.data() + start, i - start)) return false;
        start = i + 1;
    }
    return true;
}

bool last_name_matches(const uint8_t pattern[PATTERN_LENGTH], const std::string& dos_path) {
    size_t last = dos_path.find_last_of("\\/");
    size_t start = last == std::string::npos ? 0 : last + 1;
    return level_matches(pattern, dos_path.data() + start, dos_path.size() - start);
}

bool long_name_matches(const std::string& word, const std::string& long_name) {
    return folded_name_matches(folded(word), long_name);
}

bool folded_name_matches(const std::u32string& p, const std::string& long_name) {
    std::u32string t = folded(long_name);
    // Greedy with a way back: after a mismatch the last * takes one more character.
    size_t i = 0, j = 0, star = std::u32string::npos, resume = 0;
    while (j < t.size()) {
        if (i < p.size() && (p[i] == U'?' || p[i] == t[j])) {
            ++i;
            ++j;
        } else if (i < p.size() && p[i] == U'*') {
            // The star first takes no characters; `resume` is where the name goes on if it has to
            // take more.
            star = i++;
            resume = j;
        } else if (star != std::u32string::npos) {
            // With "*.exe" and "a.b.exe" the first dot fits but 'b' is not 'e', so the pattern
            // returns to its dot and the name to 'b'; the second dot then leads to a match.
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == U'*') ++i;
    // Stars left over may stand for nothing, but any other character left over has nothing to
    // match: "a?" does not fit "a".
    return i == p.size();
}

bool parse_content_hash(const char* word, ContentHash& hash) {
    size_t length = std::strlen(word);
    if (length != 64 && length != 8) return false;
    // Clears both values, since the digits are shifted into what is there. In a digest "a5" makes
    // 0A, then 0A << 4 | 5 = A5. A bad digit returns false with the hash partly filled.
    hash = ContentHash{length == 64, {}, 0};
    for (size_t i = 0; i < length; ++i) {
        int digit = hex_digit(word[i]);
        if (digit < 0) return false;
        if (hash.sha256) hash.digest[i / 2] = static_cast<uint8_t>(hash.digest[i / 2] << 4 | digit);
        else hash.crc32 = hash.crc32 << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}
