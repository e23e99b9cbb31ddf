#include "find_grams.h"

#include <cstring>

#include "store/catalog_record.h"

namespace {

// Marks around each kind of text, so that a gram at a name's start or end is one of its own.
constexpr char32_t SHORT_BEGIN = 1, SHORT_END = 2, PARENT_BEGIN = 3, PARENT_END = 4, LONG_BEGIN = 5, LONG_END = 6;
constexpr uint8_t STORED_E5 = 0x05, DELETED_E5 = 0xE5;
constexpr Gram HASHED = 1u << 24;  // above every gram of three characters below 256
// The grams of a directory's name apart from those of the names in it: a directory that is
// looked for is then told from the many files whose names hold the same letters.
constexpr Gram PARENT_SPACE = 1u << 25;

Gram gram_of(char32_t a, char32_t b, char32_t c) {
    if (a < 256 && b < 256 && c < 256) return a << 16 | b << 8 | c;
    uint32_t h = (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du);
    return HASHED | (h >> 8);
}

// Every window of three that holds no wildcard (0: none are wildcards), in `space`.
void windows(const std::u32string& text, char32_t wild1, char32_t wild2, std::vector<Gram>& grams, Gram space = 0) {
    for (size_t i = 0; i + 3 <= text.size(); ++i) {
        bool literal = true;
        for (size_t k = i; k < i + 3; ++k)
            if ((wild1 && text[k] == wild1) || (wild2 && text[k] == wild2)) literal = false;
        if (literal) grams.push_back(space | gram_of(text[i], text[i + 1], text[i + 2]));
    }
}

Gram space_of(GramSource source) { return source == GramSource::parent ? PARENT_SPACE : 0; }

std::u32string marked_name(GramSource source, const uint8_t name[PATTERN_LENGTH], bool stored) {
    std::u32string text(1, source == GramSource::short_name ? SHORT_BEGIN : PARENT_BEGIN);
    for (int i = 0; i < PATTERN_LENGTH; ++i) text += i == 0 && stored && name[0] == STORED_E5 ? DELETED_E5 : name[i];
    text += source == GramSource::short_name ? SHORT_END : PARENT_END;
    return text;
}

std::u32string marked_long(const std::string& text) { return LONG_BEGIN + folded(text) + LONG_END; }

void level_grams(GramSource source, const std::string& level, std::vector<Gram>& grams) {
    char name[PATTERN_LENGTH + 1];
    pack_name(level.c_str(), name);
    short_name_grams(source, reinterpret_cast<const uint8_t*>(name), grams);
}

}  // namespace

void short_name_grams(GramSource source, const uint8_t name[PATTERN_LENGTH], std::vector<Gram>& grams) {
    windows(marked_name(source, name, true), 0, 0, grams, space_of(source));
}

void pattern_grams(GramSource source, const uint8_t pattern[PATTERN_LENGTH], std::vector<Gram>& grams) {
    windows(marked_name(source, pattern, false), U'?', 0, grams, space_of(source));
}

void long_name_grams(const std::string& long_name, std::vector<Gram>& grams) {
    windows(marked_long(long_name), 0, 0, grams);
}

void long_word_grams(const std::string& word, std::vector<Gram>& grams) {
    windows(marked_long(word), U'*', U'?', grams);
}

void path_grams(const std::string& dos_path, std::vector<Gram>& grams) {
    size_t last = dos_path.find_last_of("\\/");
    level_grams(GramSource::short_name, last == std::string::npos ? dos_path : dos_path.substr(last + 1), grams);
    if (last == std::string::npos || last == 0) return;
    size_t parent = dos_path.find_last_of("\\/", last - 1);
    size_t start = parent == std::string::npos ? 0 : parent + 1;
    level_grams(GramSource::parent, dos_path.substr(start, last - start), grams);
}
