// The trigrams of find's index: three characters in a row of a name, with marks for where the
// name begins and ends, as numbers. An entry has the grams of its short name, of the directory it
// is in and of its long name; a pattern has those of its runs of literal characters, which every
// name it fits holds too, so the blocks holding all of a pattern's grams hold all its matches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "query.h"

using Gram = uint32_t;

// An 11-character NAME.EXT as stored (0x05 first stands for 0xE5, as DOS reads it), or a pattern
// of one; the grams of the directory level above an entry use other marks.
enum class GramSource { short_name, parent };
void short_name_grams(GramSource source, const uint8_t name[PATTERN_LENGTH], std::vector<Gram>& grams);
void pattern_grams(GramSource source, const uint8_t pattern[PATTERN_LENGTH], std::vector<Gram>& grams);

// A UTF-8 long name, and a word of find (* and ? its wildcards), both folded as long names match.
void long_name_grams(const std::string& long_name, std::vector<Gram>& grams);
void long_word_grams(const std::string& word, std::vector<Gram>& grams);

// The grams of a DOS path's last level and of the level above it (none in the root).
void path_grams(const std::string& dos_path, std::vector<Gram>& grams);
