// A volume image written sparsely, so that seeds of large FAT16 and FAT32 volumes stay small:
// a 32-bit size, then pieces of a 32-bit offset, a 16-bit length and that many bytes (all
// little-endian). Every byte no piece covers is zero; a later piece wins over an earlier one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace fuzz {

struct Piece {
    uint64_t offset;
    const uint8_t* data;
    uint32_t length;
};

struct SparseImage {
    uint64_t size = 0;
    std::vector<Piece> pieces;
};

// Reads the description in `data`; a piece cut short by the end of the input is dropped.
SparseImage parse_sparse(const uint8_t* data, size_t length);

// A byte source over `image` (which must outlive it).
pc::fat::ByteSource sparse_source(SparseImage& image);

// The description of `bytes`: its non-zero 512-byte blocks as pieces.
std::vector<uint8_t> describe_sparse(const std::vector<uint8_t>& bytes);

}  // namespace fuzz
