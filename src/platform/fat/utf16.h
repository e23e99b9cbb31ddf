// Names kept in UTF-16 (VFAT long names, Joliet names on a CD-ROM) as UTF-8: a surrogate pair is
// one character, and half of a pair alone becomes U+FFFD.
#pragma once
#include <cstdint>
#include <string>

namespace pc::fat {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Appends one character (up to U+10FFFF) in UTF-8.
void append_utf8(std::string& out, uint32_t character);

// `count` UTF-16 code units (UCS-2 is their subset) in UTF-8.
std::string utf8_of_utf16(const uint16_t* units, uint32_t count);

}  // namespace pc::fat
