// The real-mode address space of the substitute PC: 1 MiB of bytes, linear = segment * 16 + offset.
// It holds the interrupt vector table, the program's data segment and the two text video buffers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr uint32_t MEMORY_SIZE = 1u << 20;

constexpr uint16_t PSP_SEGMENT = 0x0FF0;     // program prefix; its offset 80h is the first DTA
constexpr uint16_t DATA_SEGMENT = 0x1000;    // the program's DS, ES and SS
constexpr uint16_t CODE_SEGMENT = 0x2000;    // the program's CS: host routines by offset
constexpr uint16_t ENGINE_SEGMENT = 0xE000;  // the resident record manager
constexpr uint16_t BIOS_SEGMENT = 0xF000;    // the platform's own interrupt routines
constexpr uint16_t MONO_VIDEO_SEGMENT = 0xB000;
constexpr uint16_t COLOR_VIDEO_SEGMENT = 0xB800;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr uint32_t SCREEN_BYTES = SCREEN_ROWS * SCREEN_COLUMNS * 2;

inline uint32_t linear_address(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16u + offset;
}

// The address space's first byte (memory.cpp owns it); far_pointer is inline because the program
// reaches video memory and the vector table through it several times per character it shows.
extern uint8_t* const memory_base;

// Pointer to `length` bytes at segment:offset, or nullptr when any of them lies outside memory.
inline uint8_t* far_pointer(uint16_t segment, uint16_t offset, uint32_t length = 1) {
    uint32_t address = linear_address(segment, offset);
    if (address > MEMORY_SIZE || length > MEMORY_SIZE - address) return nullptr;
    return memory_base + address;
}

// Reads and writes of little-endian words; false when the address is outside memory.
bool read_word(uint16_t segment, uint16_t offset, uint16_t& value);
bool write_word(uint16_t segment, uint16_t offset, uint16_t value);

// Sets every byte to zero (used when the machine boots).
void clear_memory();

}  // namespace pc
