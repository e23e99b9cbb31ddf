// A directory's files and subdirectories, each gathered from its records: the sections of a file
// recorded in more than one extent (the multi-extent flag on all but the last) are one item; the
// directory's own record, its parent's and associated files are left out. Names lose their
// version (";1") and, in the primary hierarchy, the dot of a name without an extension; Joliet
// names (UCS-2, big-endian) are given in UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd/iso_volume.h"

namespace pc::cd {

// A directory's bytes beyond this are never read: far more than DOS's 65536 entries would need.
constexpr uint32_t MAX_DIRECTORY_BYTES = 16u << 20;
constexpr uint32_t MAX_ITEMS = 65536;  // DOS numbers a directory's entries in 16 bits

struct Item {
    std::string name;
    uint8_t flags;  // of its first record, without the multi-extent bit
    uint8_t date[record::DATE.size];
    std::vector<Extent> sections;
    uint64_t size;  // all sections
    bool directory() const { return (flags & record::DIRECTORY) != 0; }
};

enum class Names : uint8_t { primary, joliet };

// Reads the directory at `directory` into `items` (emptied first). Status::ok when it was read to
// its end; otherwise the status of the read that stopped it (the items before are kept), or
// Status::broken when it holds more than MAX_ITEMS items or MAX_DIRECTORY_BYTES bytes.
Status read_items(const Volume& volume, const Extent& directory, Names names, std::vector<Item>& items);

// A Joliet name's UCS-2 (UTF-16 big-endian) bytes in UTF-8; a lone surrogate or an odd last byte
// becomes U+FFFD.
std::string joliet_utf8(const uint8_t* bytes, uint32_t length);

}  // namespace pc::cd
