/*
 * Formats the raw bytes and packed words of the deep tables as text, each function working from
 * its arguments alone and returning a new string.
 */
#include "deep_text.h"

#include <cstdio>
#include <cstring>

#include "store/catalog_record.h"
#include "text.h"

std::string label_text(const void* label) {
    // The extra zero byte ends a label that fills all 11 bytes.
    char terminated[DISK_LABEL_SIZE + 1] = {};
    std::memcpy(terminated, label, DISK_LABEL_SIZE);
    std::string text;
    append_cp437(text, terminated);
    return text;
}

std::string path_text(const std::string& dos_path) {
    std::string text;
    append_cp437(text, dos_path.c_str());
    return text;
}

std::string sha256_text(const uint8_t sha256[SHA256_SIZE]) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < SHA256_SIZE; ++i) text += {DIGITS[sha256[i] >> 4], DIGITS[sha256[i] & 15]};
    return text;
}

std::string dos_time_text(uint16_t date, uint16_t time) {
    char text[32];
    // Seconds are stored halved: date 0x5264 and time 0x28C4 give 2021-03-04 05:06:08. Fields out
    // of range are printed unchanged.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9), (date >> 5) & 15,
                  date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

std::string attribute_letters(uint8_t attributes) {
    // Bits without a letter are ignored: 0x21 gives "RA", while 0x08 alone gives "-".
    static const struct {
        uint8_t bit;
        char letter;
    } BITS[] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x10, 'D'}, {0x20, 'A'}};
    std::string text;
    for (const auto& b : BITS)
        if (attributes & b.bit) text += b.letter;
    return text.empty() ? "-" : text;
}

std::string serial_text(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    return text;
}
