#include "archive_arj.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

// A header: the two-byte id, the basic header's size, the basic header, its CRC-32.
constexpr uint8_t ARJ_ID_0 = 0x60, ARJ_ID_1 = 0xEA;
constexpr size_t ARJ_PREFIX = 4;           // id and size
constexpr size_t ARJ_MAX_BASIC = 2600;     // the largest basic header ARJ writes
constexpr size_t ARJ_CRC_SIZE = 4;
// Fields of the basic header, by offset from its start.
constexpr size_t ARJ_FIRST_SIZE = 0;       // bytes up to the name
constexpr size_t ARJ_HOST_OS = 3;
constexpr size_t ARJ_FLAGS = 4;
constexpr size_t ARJ_METHOD = 5;
constexpr size_t ARJ_FILE_TYPE = 6;
constexpr size_t ARJ_TIMESTAMP = 8;
constexpr size_t ARJ_COMPRESSED = 12;
constexpr size_t ARJ_ORIGINAL = 16;
constexpr size_t ARJ_FILE_CRC = 20;
constexpr size_t ARJ_ACCESS_MODE = 26;
constexpr size_t ARJ_MIN_FIRST = 30;       // the fixed fields every first part holds
// File types.
constexpr uint8_t ARJ_BINARY = 0, ARJ_TEXT = 1, ARJ_MAIN = 2, ARJ_DIRECTORY = 3;
// Flags.
constexpr uint8_t ARJ_GARBLED = 0x01;      // encrypted
constexpr uint8_t ARJ_STORED = 0;          // the method that keeps the bytes as they are
// Hosts whose timestamps are Unix times; the others keep DOS date and time.
constexpr uint8_t ARJ_HOST_UNIX = 2, ARJ_HOST_NEXT = 8;
// Hosts whose access mode is a DOS attribute byte.
constexpr uint8_t ARJ_HOST_MSDOS = 0, ARJ_HOST_OS2 = 5, ARJ_HOST_WIN95 = 10, ARJ_HOST_WIN32 = 11;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

struct Header {
    const uint8_t* basic;  // the basic header
    size_t basic_size;
    size_t end;            // offset just past it and its extended headers
};

enum class Read { header, end_marker, broken };

// The header at `at`: its checksum checked, its extended headers passed over.
Read read_header(const uint8_t* bytes, size_t size, size_t at, Header& h) {
    if (at > size || size - at < ARJ_PREFIX || bytes[at] != ARJ_ID_0 || bytes[at + 1] != ARJ_ID_1)
        return Read::broken;
    size_t basic_size = le16(bytes + at + 2);
    if (basic_size == 0) return Read::end_marker;
    if (basic_size > ARJ_MAX_BASIC || size - at - ARJ_PREFIX < basic_size + ARJ_CRC_SIZE) return Read::broken;
    h.basic = bytes + at + ARJ_PREFIX;
    h.basic_size = basic_size;
    if (crc32(0L, h.basic, static_cast<uInt>(basic_size)) != le32(h.basic + basic_size)) return Read::broken;
    size_t first = h.basic[ARJ_FIRST_SIZE];
    if (first < ARJ_MIN_FIRST || first > basic_size) return Read::broken;
    size_t next = at + ARJ_PREFIX + basic_size + ARJ_CRC_SIZE;
    for (;;) {
        if (size - next < 2) return Read::broken;
        size_t extended = le16(bytes + next);
        next += 2;
        if (extended == 0) break;
        if (size - next < extended + ARJ_CRC_SIZE) return Read::broken;
        next += extended + ARJ_CRC_SIZE;
    }
    h.end = next;
    return Read::header;
}

// The NUL-terminated name after the first part, within the basic header.
std::string header_name(const Header& h) {
    const uint8_t* name = h.basic + h.basic[ARJ_FIRST_SIZE];
    const uint8_t* end = h.basic + h.basic_size;
    return std::string(name, std::find(name, end, uint8_t{0}));
}

bool dos_host(uint8_t host) {
    return host == ARJ_HOST_MSDOS || host == ARJ_HOST_OS2 || host == ARJ_HOST_WIN95 || host == ARJ_HOST_WIN32;
}

ArchiveMember member_of(const Header& h) {
    ArchiveMember m{};
    const uint8_t* b = h.basic;
    m.path = header_name(h);
    std::replace(m.path.begin(), m.path.end(), '/', '\\');
    m.size = le32(b + ARJ_ORIGINAL);
    uint32_t stamp = le32(b + ARJ_TIMESTAMP);
    uint8_t host = b[ARJ_HOST_OS];
    if (host == ARJ_HOST_UNIX || host == ARJ_HOST_NEXT) stamp = dos_date_time(stamp);
    m.date = static_cast<uint16_t>(stamp >> 16);
    m.time = static_cast<uint16_t>(stamp & 0xFFFF);
    if (dos_host(host)) m.attributes = static_cast<uint8_t>(le16(b + ARJ_ACCESS_MODE) & DOS_ATTRIBUTE_BITS);
    if (b[ARJ_FILE_TYPE] == ARJ_DIRECTORY) {
        m.attributes |= DOS_DIRECTORY;
        m.size = 0;
    } else {
        m.attributes &= static_cast<uint8_t>(~DOS_DIRECTORY);
        m.has_crc32 = true;
        m.crc32 = le32(b + ARJ_FILE_CRC);
    }
    return m;
}

}  // namespace

bool arj_signature(const uint8_t* bytes, size_t size) {
    Header h;
    return read_header(bytes, size, 0, h) == Read::header && h.basic[ARJ_FILE_TYPE] == ARJ_MAIN;
}

void list_arj(const uint8_t* bytes, size_t size, ArchiveListing& listing, const MemberContent& content) {
    Header h;
    if (read_header(bytes, size, 0, h) != Read::header || h.basic[ARJ_FILE_TYPE] != ARJ_MAIN) {
        mark_damaged(listing, "its main header is broken");
        return;
    }
    for (size_t at = h.end;;) {
        Read read = read_header(bytes, size, at, h);
        if (read == Read::end_marker) return;
        if (read == Read::broken) {
            mark_damaged(listing, "the header after " + std::to_string(listing.members.size()) +
                                      " members is broken or cut short");
            return;
        }
        if (listing.members.size() >= ARCHIVE_MEMBER_LIMIT) {
            listing.warnings.push_back(MEMBER_LIMIT_WARNING);
            return;
        }
        uint32_t packed = le32(h.basic + ARJ_COMPRESSED);
        uint8_t type = h.basic[ARJ_FILE_TYPE];
        bool file = type == ARJ_BINARY || type == ARJ_TEXT;
        // Volume and chapter labels are the archive's, not members.
        if (file || type == ARJ_DIRECTORY) listing.members.push_back(member_of(h));
        if (size - h.end < packed) {
            if (file) listing.members.back().damaged = true;
            mark_damaged(listing, "it ends inside the member " + header_name(h));
            return;
        }
        const uint8_t* data = bytes + h.end;
        bool stored = h.basic[ARJ_METHOD] == ARJ_STORED && !(h.basic[ARJ_FLAGS] & ARJ_GARBLED);
        if (file && stored && packed == listing.members.back().size) {
            if (crc32(0L, data, packed) == listing.members.back().crc32) {
                content(listing, data, packed);
            } else {
                listing.members.back().damaged = true;
                mark_damaged(listing, "the member " + header_name(h) + " fails its CRC-32");
            }
        }
        at = h.end + packed;
    }
}
