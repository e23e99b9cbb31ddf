#include "platform/pc/memory.h"

#include <cstring>
#include <memory>

#include "platform/fat/little_endian.h"

namespace pc {
namespace {
std::unique_ptr<uint8_t[]> ram(new uint8_t[MEMORY_SIZE]());
}

uint8_t* far_pointer(uint16_t segment, uint16_t offset, uint32_t length) {
    uint32_t address = linear_address(segment, offset);
    if (address > MEMORY_SIZE || length > MEMORY_SIZE - address) return nullptr;
    return ram.get() + address;
}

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

void clear_memory() { std::memset(ram.get(), 0, MEMORY_SIZE); }

}  // namespace pc
