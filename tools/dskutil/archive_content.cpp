/*
 * Packs a Unix time into DOS bit fields.
 */
#include "archive_content.h"

#include <ctime>

uint32_t dos_date_time(int64_t unix_time) {
    std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm parts{};
    // The year field has seven bits counted from 1980, so 207 (2107) is the last that fits.
    if (!localtime_r(&t, &parts) || parts.tm_year < 80 || parts.tm_year > 207) return 0;
    uint32_t date = static_cast<uint32_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
    uint32_t time = static_cast<uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
    return date << 16 | time;
}
