#include "platform/fat/volume_fingerprint.h"

#include <initializer_list>

namespace pc::fat {

namespace {

constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

uint64_t mix(uint64_t hash, const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
    return hash;
}

}  // namespace

uint64_t volume_fingerprint(const Volume& v) {
    uint64_t hash = FNV_OFFSET;
    uint8_t sector[MAX_SECTOR_SIZE];
    for (uint64_t number : {uint64_t{0}, uint64_t{v.fat_start}, root_sector(v)}) {
        // A sector that cannot be read counts by how it failed, so that it still compares.
        auto status = static_cast<uint8_t>(read_bytes(v, number * v.sector_size, sector, v.sector_size));
        hash = mix(hash, &status, 1);
        if (status == static_cast<uint8_t>(Status::ok)) hash = mix(hash, sector, v.sector_size);
    }
    return hash;
}

}  // namespace pc::fat
