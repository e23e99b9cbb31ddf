// A lister of ARJ archives, written here because no library at hand reads the format
// (libarchive lists none of it): the main header, then each file's local header (its name with
// '/' or '\', sizes, CRC-32, DOS or Unix time by the host it was made on, the DOS attributes of a
// DOS-family host) up to the end marker. Every header's own CRC-32 is checked; a header that
// fails it, or that runs past the bytes, ends the listing as damaged. Nothing is decompressed: a
// stored member's bytes go to `content` once its CRC-32 matches.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive_content.h"

// The first bytes hold an ARJ main header whose checksum matches.
bool arj_signature(const uint8_t* bytes, size_t size);
void list_arj(const uint8_t* bytes, size_t size, ArchiveListing& listing, const MemberContent& content);
