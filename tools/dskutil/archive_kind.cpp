/*
 * Tries one signature after another and returns the first kind that matches. Fixed magic strings
 * are compared first, then the LHA header's pattern, and last the ARJ and ARC tests, which parse a
 * header.
 */
#include "archive_kind.h"

#include <cstring>

#include "archive_arc.h"
#include "archive_arj.h"

namespace {

// The length is passed in because some magics contain NULs, where strlen would stop short.
bool starts_with(const uint8_t* bytes, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// An LHA header: its size, a checksum, then the method "-lh5-" (or -lz?-, -pm?-) at offset 2.
bool lha_header(const uint8_t* bytes, size_t size) {
    // Offset 20 is read below, so fewer than 21 bytes cannot be judged.
    if (size < 21 || bytes[2] != '-' || bytes[6] != '-') return false;
    bool family = (bytes[3] == 'l' && (bytes[4] == 'h' || bytes[4] == 'z')) || (bytes[3] == 'p' && bytes[4] == 'm');
    return family && bytes[20] <= 3;  // the header level
}

}  // namespace

ArchiveKind archive_kind(const uint8_t* bytes, size_t size) {
    if (starts_with(bytes, size, "PK\x03\x04", 4) || starts_with(bytes, size, "PK\x05\x06", 4) ||
        starts_with(bytes, size, "PK\x07\x08", 4))
        return ArchiveKind::zip;
    if (starts_with(bytes, size, "7z\xBC\xAF\x27\x1C", 6)) return ArchiveKind::seven_zip;
    // The two RAR signatures part at the seventh byte, 0 or 1, so neither comparison covers the
    // other.
    if (starts_with(bytes, size, "Rar!\x1A\x07\x00", 7) || starts_with(bytes, size, "Rar!\x1A\x07\x01\x00", 8))
        return ArchiveKind::rar;
    if (starts_with(bytes, size, "MSCF\0\0\0\0", 8)) return ArchiveKind::cab;
    if (lha_header(bytes, size)) return ArchiveKind::lha;
    if (arj_signature(bytes, size)) return ArchiveKind::arj;
    // Last, as its marker is a single byte and the rest is a plausibility test.
    if (arc_signature(bytes, size)) return ArchiveKind::arc;
    return ArchiveKind::none;
}

const char* archive_kind_name(ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::zip: return "ZIP";
    case ArchiveKind::lha: return "LHA";
    case ArchiveKind::arj: return "ARJ";
    case ArchiveKind::arc: return "ARC";
    case ArchiveKind::cab: return "CAB";
    case ArchiveKind::seven_zip: return "7z";
    case ArchiveKind::rar: return "RAR";
    case ArchiveKind::none: break;
    }
    return "no archive";
}
