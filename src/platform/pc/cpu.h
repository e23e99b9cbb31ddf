// The processor registers as the substitute PC's interrupt services see them.
#pragma once
#include <cstdint>

namespace pc {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    uint16_t es = 0, cs = 0, ss = 0, ds = 0;
    uint16_t flags = 0;
};

// Masks for Registers::flags, at bits 0, 6 and 9. dos_service clears the carry before it
// dispatches, so a set carry afterwards means failure.
constexpr uint16_t CARRY_FLAG = 0x0001;
constexpr uint16_t ZERO_FLAG = 0x0040;
constexpr uint16_t INTERRUPT_FLAG = 0x0200;

inline uint8_t low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline uint8_t high(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline void set_low(uint16_t& word, uint8_t value) { word = static_cast<uint16_t>((word & 0xFF00) | value); }
// The high byte is replaced and the low one kept: 1234h with 4Eh becomes 4E34h.
inline void set_high(uint16_t& word, uint8_t value) { word = static_cast<uint16_t>((word & 0x00FF) | (value << 8)); }
inline uint16_t make_word(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

}  // namespace pc
