// The upper-casing rule of labels: a code that the character classification calls a lower-case
// letter is reduced by 32. The classification repeats itself above 7Fh, so E1h to FAh count too.
#pragma once
#include <cstdint>

inline uint8_t label_upper_case(uint8_t code) {
    uint8_t low = code & 0x7F;
    return (low >= 'a' && low <= 'z') ? static_cast<uint8_t>(code - 32) : code;
}
