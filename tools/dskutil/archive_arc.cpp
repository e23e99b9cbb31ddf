/*
 * Walks a chain of headers in a byte buffer and turns each into a listed member. arc_signature
 * tests the first header strictly enough to recognise the format; list_arc repeats only the bounds
 * and method checks, so it can go on through names the signature would refuse. Both size a header
 * by its method, and list_arc adds the packed size to reach the next one. Stored members alone are
 * checked with arc_crc16 and handed on; packed ones are just listed.
 */
#include "archive_arc.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint8_t ARC_MARK = 0x1A;
// Fields of a header, by offset from its marker.
constexpr size_t ARC_METHOD = 1;
constexpr size_t ARC_NAME = 2;
constexpr size_t ARC_NAME_SIZE = 13;
constexpr size_t ARC_PACKED = 15;
constexpr size_t ARC_DATE = 19;
constexpr size_t ARC_TIME = 21;
constexpr size_t ARC_CRC = 23;
constexpr size_t ARC_ORIGINAL = 25;
constexpr size_t ARC_HEADER = 29;
constexpr size_t ARC_OLD_HEADER = 25;  // method 1 has no original size: it is the packed size
// Methods.
constexpr uint8_t ARC_END = 0;
constexpr uint8_t ARC_OLD_STORED = 1;
constexpr uint8_t ARC_STORED = 2;
constexpr uint8_t ARC_LAST_PACKING = 11;     // 3 to 9 ARC's, 10 and 11 PAK's
constexpr uint8_t ARC_FIRST_EXTENSION = 20;  // PAK's comments and other records after the files

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high half is widened before the shift, as shifting a promoted int by 16 could run into its
// sign bit.
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

bool member_method(uint8_t method) {
    return method >= ARC_OLD_STORED && method <= ARC_LAST_PACKING;
}

size_t header_size(uint8_t method) { return method == ARC_OLD_STORED ? ARC_OLD_HEADER : ARC_HEADER; }

// The name field: up to its NUL, within its 13 bytes.
std::string header_name(const uint8_t* h) {
    const uint8_t* name = h + ARC_NAME;
    // Without a NUL, find returns the end of the field, so the name is then all 13 bytes.
    return std::string(name, std::find(name, name + ARC_NAME_SIZE, uint8_t{0}));
}

}  // namespace

uint16_t arc_crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The low bit goes first: the single byte 01h turns crc into A001h after one round and
        // C0C1h after eight.
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

bool arc_signature(const uint8_t* bytes, size_t size) {
    // 25 bytes are enough to read the method; only then is it known whether 29 are needed.
    if (size < ARC_OLD_HEADER || bytes[0] != ARC_MARK || !member_method(bytes[ARC_METHOD])) return false;
    size_t header = header_size(bytes[ARC_METHOD]);
    if (size < header) return false;
    const uint8_t* name = bytes + ARC_NAME;
    const uint8_t* nul = std::find(name, name + ARC_NAME_SIZE, uint8_t{0});
    if (nul == name || nul == name + ARC_NAME_SIZE) return false;
    if (!std::all_of(name, nul, [](uint8_t c) { return c > ' ' && c < 0x7F; })) return false;
    return le32(bytes + ARC_PACKED) <= size - header;
}

void list_arc(const uint8_t* bytes, size_t size, ArchiveListing& listing, const MemberContent& content) {
    for (size_t at = 0;;) {
        // The bounds test comes first, so the marker is not read past the end and size - at cannot
        // wrap. Running out exactly at the end of a member also lands here, since an end header is
        // required.
        if (at >= size || bytes[at] != ARC_MARK || size - at < 2) {
            mark_damaged(listing, "the header after " + std::to_string(listing.members.size()) +
                                      " members is missing or cut short");
            return;
        }
        const uint8_t* h = bytes + at;
        uint8_t method = h[ARC_METHOD];
        // Tested before the header size because an end header may be just these two bytes.
        if (method == ARC_END || method >= ARC_FIRST_EXTENSION) return;
        if (!member_method(method) || size - at < header_size(method)) {
            mark_damaged(listing, "the header after " + std::to_string(listing.members.size()) +
                                      " members is broken or cut short");
            return;
        }
        if (listing.members.size() >= ARCHIVE_MEMBER_LIMIT) {
            listing.warnings.push_back(MEMBER_LIMIT_WARNING);
            return;
        }
        size_t header = header_size(method);
        uint32_t packed = le32(h + ARC_PACKED);
        ArchiveMember m{};
        m.path = header_name(h);
        m.date = le16(h + ARC_DATE);
        m.time = le16(h + ARC_TIME);
        m.size = method == ARC_OLD_STORED ? packed : le32(h + ARC_ORIGINAL);
        // Pushed before its data is checked, so a member cut short is still listed, and content
        // finds it as the last one.
        listing.members.push_back(m);
        if (size - at - header < packed) {
            listing.members.back().damaged = true;
            mark_damaged(listing, "it ends inside the member " + m.path);
            return;
        }
        const uint8_t* data = h + header;
        if ((method == ARC_OLD_STORED || method == ARC_STORED) && packed == m.size) {
            if (arc_crc16(data, packed) == le16(h + ARC_CRC)) {
                content(listing, data, packed);
            } else {
                // The walk goes on after a bad checksum, as the packed size still leads to the
                // next header.
                listing.members.back().damaged = true;
                mark_damaged(listing, "the member " + m.path + " fails its CRC-16");
            }
        }
        // Cannot pass size, by the check above. A member of 100 packed bytes at offset 0 puts the
        // next header at 129, or at 125 for method 1.
        at += header + packed;
    }
}
