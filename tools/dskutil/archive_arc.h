// A lister of ARC archives (and PAK's, which extend them), written here because no library at
// hand reads the format (libarchive lists none of it): a chain of 29-byte member headers (25 for
// the oldest stored kind), each a marker byte, the method, a 13-byte NUL-terminated name, the
// packed size, DOS date and time, a CRC-16 and the original size, up to a header of method 0 (or
// one of PAK's records after the files, from method 20 on). The CRC-16 is not a CRC-32 and is not
// kept; a stored member's bytes are checked against it and go to `content`. A header that runs
// past the bytes, or of a method no ARC or PAK wrote, ends the listing as damaged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive_content.h"

// The first bytes hold a whole ARC member header (a known method, a name of printable
// characters, a packed size within the file).
bool arc_signature(const uint8_t* bytes, size_t size);
void list_arc(const uint8_t* bytes, size_t size, ArchiveListing& listing, const MemberContent& content);
// CRC-16 as ARC computes it (polynomial A001h, reflected, starting at 0).
uint16_t arc_crc16(const uint8_t* data, size_t size);
