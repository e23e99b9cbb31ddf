// The program's reader and writer of little-endian numbers in the buffers it shares with DOS, and
// the {offset, size} form in which those buffers' layouts name their fields.
#pragma once
#include <cstdint>

struct Field {
    uint16_t offset;
    uint16_t size;  // bytes; a number field is 1, 2 or 4 of them
};

constexpr Field field_after(Field f, uint16_t size) { return {static_cast<uint16_t>(f.offset + f.size), size}; }
constexpr uint16_t field_end(Field f) { return static_cast<uint16_t>(f.offset + f.size); }

constexpr uint16_t little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t little32(const uint8_t* p) {
    return static_cast<uint32_t>(little16(p)) | (static_cast<uint32_t>(little16(p + 2)) << 16);
}

// The number field `f` of `base`, and its store; the field's size says how many bytes.
constexpr uint32_t get_field(const uint8_t* base, Field f) {
    const uint8_t* p = base + f.offset;
    return f.size == 1 ? p[0] : f.size == 2 ? little16(p) : little32(p);
}
constexpr void put_field(uint8_t* base, Field f, uint32_t value) {
    for (uint16_t i = 0; i < f.size; ++i) base[f.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A text or byte field of `base`.
constexpr const uint8_t* field_at(const uint8_t* base, Field f) { return base + f.offset; }
constexpr uint8_t* field_at(uint8_t* base, Field f) { return base + f.offset; }
