/*
 * Turns a short list of pieces into a readable image, and a full image back into such a list.
 * parse_sparse notes where each piece lies without copying it, so the input must outlive the
 * image. sparse_source hands that image to read_sparse, which puts together the bytes asked for at
 * each read.
 */
#include "sparse_image.h"

#include <algorithm>
#include <cstring>

namespace fuzz {

namespace {

constexpr uint32_t BLOCK = 512;
// The longest run of whole blocks whose length fits the 16-bit field: 127 blocks, 65024 bytes.
constexpr uint32_t MAX_PIECE = 0xFFFF / BLOCK * BLOCK;

uint32_t little(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool read_sparse(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const SparseImage& image = *static_cast<const SparseImage*>(context);
    // Comparing with the bytes left, not with offset + length, keeps a huge offset from wrapping
    // past the test.
    if (offset > image.size || length > image.size - offset) return false;
    std::memset(buffer, 0, length);
    uint64_t end = offset + length;
    for (const Piece& p : image.pieces) {
        // Only the overlap is copied: 100 bytes read at 500 take a 50-byte piece at 520 into
        // buffer + 20.
        uint64_t from = std::max(offset, p.offset), to = std::min(end, p.offset + p.length);
        if (from < to) std::memcpy(buffer + (from - offset), p.data + (from - p.offset), to - from);
    }
    return true;
}

}  // namespace

SparseImage parse_sparse(const uint8_t* data, size_t length) {
    SparseImage image;
    if (length < 4) return image;
    image.size = little(data, 4);
    size_t at = 4;
    // `at` never passes `length`, so the subtraction cannot wrap.
    while (length - at >= 6) {
        uint32_t offset = little(data + at, 4), size = little(data + at + 4, 2);
        at += 6;
        if (size > length - at) break;
        image.pieces.push_back({offset, data + at, size});
        at += size;
    }
    return image;
}

pc::fat::ByteSource sparse_source(SparseImage& image) { return {read_sparse, &image, image.size}; }

std::vector<uint8_t> describe_sparse(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    put(out, static_cast<uint32_t>(bytes.size()), 4);
    auto zero_block = [&](size_t at) {
        size_t end = std::min(bytes.size(), at + BLOCK);
        return std::all_of(bytes.begin() + at, bytes.begin() + end, [](uint8_t b) { return b == 0; });
    };
    for (size_t at = 0; at < bytes.size();) {
        if (zero_block(at)) {
            at += BLOCK;
            continue;
        }
        // Only the image's last block may be short: with 1300 bytes, non-zero at 600 and 1290, the
        // one piece is 788 bytes at 512.
        size_t end = at;
        while (end < bytes.size() && end - at < MAX_PIECE && !zero_block(end)) end = std::min(bytes.size(), end + BLOCK);
        put(out, static_cast<uint32_t>(at), 4);
        put(out, static_cast<uint32_t>(end - at), 2);
        out.insert(out.end(), bytes.begin() + at, bytes.begin() + end);
        at = end;
    }
    return out;
}

}  // namespace fuzz
