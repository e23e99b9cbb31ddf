// The platform's one reader and writer of little-endian numbers, and the {offset, size} form in
// which every on-disk and in-memory layout names its fields. Here, beneath the PC, because the FAT
// reader is the lowest layer that reads such fields.
#pragma once
#include <cstdint>

namespace pc {

struct Field {
    uint32_t offset;
    uint32_t size;  // bytes; a number field is 1, 2 or 4 of them
};

// The field just after `f`, of `size` bytes: layouts are written field after field.
constexpr Field after(Field f, uint32_t size) { return {f.offset + f.size, size}; }
constexpr uint32_t end_of(Field f) { return f.offset + f.size; }

constexpr uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(get16(p)) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}
constexpr void put16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}
constexpr void put32(uint8_t* p, uint32_t value) {
    put16(p, static_cast<uint16_t>(value & 0xFFFF));
    put16(p + 2, static_cast<uint16_t>(value >> 16));
}

// The number field `f` of `base`, and its store; the field's size says how many bytes.
constexpr uint32_t get(const uint8_t* base, Field f) {
    const uint8_t* p = base + f.offset;
    return f.size == 1 ? p[0] : f.size == 2 ? get16(p) : get32(p);
}
constexpr void put(uint8_t* base, Field f, uint32_t value) {
    uint8_t* p = base + f.offset;
    if (f.size == 1) p[0] = static_cast<uint8_t>(value);
    else if (f.size == 2) put16(p, static_cast<uint16_t>(value));
    else put32(p, value);
}

// A text or byte field of `base`.
constexpr const uint8_t* at(const uint8_t* base, Field f) { return base + f.offset; }
constexpr uint8_t* at(uint8_t* base, Field f) { return base + f.offset; }

}  // namespace pc
