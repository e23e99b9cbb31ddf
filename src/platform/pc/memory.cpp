#include "platform/pc/memory.h"

#include <cstring>

#include "platform/fat/little_endian.h"

namespace pc {
namespace {
uint8_t ram[MEMORY_SIZE];  // static storage: set up before any code runs, in whatever order
}

uint8_t* const memory_base = ram;

bool read_word(uint16_t segment, uint16_t offset, uint16_t& value) {
    const uint8_t* p = far_pointer(segment, offset, 2);
    if (!p) return false;
    value = get16(p);
    return true;
}

bool write_word(uint16_t segment, uint16_t offset, uint16_t value) {
    uint8_t* p = far_pointer(segment, offset, 2);
    if (!p) return false;
    put16(p, value);
    return true;
}

void clear_memory() { std::memset(ram, 0, MEMORY_SIZE); }

}  // namespace pc
