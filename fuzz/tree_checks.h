// What every tree walk promises, for the walkers' fuzz targets: a content sink that traps when a
// file gets more bytes than its size, or fewer when it is read whole, and a path's depth.
#pragma once
#include <cstdint>
#include <string>

#include "platform/fat/tree.h"

namespace fuzz {

inline void check(bool promise) {
    if (!promise) __builtin_trap();
}

struct Counted {
    const pc::fat::Tree* tree;
    uint32_t entry;
    uint64_t bytes;
};

inline void begin_file(void* c, uint32_t entry) {
    Counted& counted = *static_cast<Counted*>(c);
    check(entry < counted.tree->entries.size());
    counted.entry = entry;
    counted.bytes = 0;
}

inline void file_bytes(void* c, const uint8_t*, uint32_t length) {
    Counted& counted = *static_cast<Counted*>(c);
    counted.bytes += length;
    check(counted.bytes <= counted.tree->entries[counted.entry].size);
}

inline void end_file(void* c, uint32_t entry, bool whole) {
    Counted& counted = *static_cast<Counted*>(c);
    check(entry == counted.entry);
    check(!whole || counted.bytes == counted.tree->entries[entry].size);
}

inline uint32_t depth_of(const std::string& path) {
    uint32_t parts = 0;
    for (char c : path) parts += c == '\\';
    return parts;
}

inline pc::fat::ContentSink counting_sink(Counted& counted) { return {&counted, begin_file, file_bytes, end_file}; }

}  // namespace fuzz
