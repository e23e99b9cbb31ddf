#include "platform/fat/utf16.h"

namespace pc::fat {

namespace {

bool high_surrogate(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool low_surrogate(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_of_utf16(const uint16_t* units, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (high_surrogate(c) && i + 1 < count && low_surrogate(units[i + 1])) {
            append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, high_surrogate(c) || low_surrogate(c) ? REPLACEMENT_CHARACTER : c);
        }
    }
    return out;
}

}  // namespace pc::fat
