// Fuzz target: find's index blocks and block lists as a damaged or crafted catalogue holds them.
// The first byte is the number of labels the index has; the rest is a stored block, and also a
// list of block numbers.
#include <cstddef>
#include <cstdint>

#include "find_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t entries = 0;
    decode_block(data + 1, size - 1, data[0], [&](const IndexEntry& e) {
        if (e.label >= data[0]) __builtin_trap();  // decode_block promised labels below the count
        ++entries;
    });
    std::vector<uint32_t> blocks;
    decode_blocks(data + 1, size - 1, blocks);
    return 0;
}
