// Archive members listed from an archive's bytes in memory: the kind told by its content, its own
// reader (ARJ, ARC) or libarchive's (ZIP, LHA, CAB, 7z, RAR), and the members that are archives
// themselves listed too, one level deep (deeper ones are only members). Nothing is extracted
// anywhere: content is unpacked into memory within the limits of archive_member.h, for each
// member's CRC-32 and SHA-256 (which the format's own check has then vouched for) and to list a
// nested archive. A member's stored CRC-32 (ARJ) is kept when its content is not unpacked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive_kind.h"
#include "archive_member.h"

// Lists `bytes`, an archive of `kind` (not none).
ArchiveListing list_archive(ArchiveKind kind, const uint8_t* bytes, size_t size);
