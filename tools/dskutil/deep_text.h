// What dups and verify show of the deep tables: labels, paths, checksums, DOS dates and times and
// attribute bits as text for the terminal.
#pragma once
#include <cstdint>
#include <string>

#include "deep_disk.h"

// An 11-byte DiskLabel (code page 437) as UTF-8, trailing blanks dropped.
std::string label_text(const void* label);
// A DOS path in the disk's own bytes (code page 437) as UTF-8.
std::string path_text(const std::string& dos_path);
// 64 lower-case hex digits.
std::string sha256_text(const uint8_t sha256[SHA256_SIZE]);
// "2021-03-04 05:06:08" from the DOS date and time words, as they are (month 0 stays 00).
std::string dos_time_text(uint16_t date, uint16_t time);
// The letters R H S D A of the bits set, in that order; "-" when none is.
std::string attribute_letters(uint8_t attributes);
// "1A2B-3C4D".
std::string serial_text(uint32_t serial);
