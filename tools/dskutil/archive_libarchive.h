// The archives libarchive reads (ZIP, LHA, CAB, 7z, RAR) listed from memory through it: each
// member's stored name, size, time, directory bit and read-only attribute, and its content
// unpacked into memory (libarchive checks it against the format's own checksum) for `content`,
// within the limits of archive_member.h: a member past them is read no further and keeps no
// checksums, and no content is read when what the members declare is past `budget`, from which
// it is then taken. A header libarchive cannot read ends the listing as damaged; a member whose
// content fails its check is marked damaged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive_content.h"
#include "archive_kind.h"

void list_with_libarchive(ArchiveKind kind, const uint8_t* bytes, size_t size, ArchiveListing& listing,
                          UnpackBudget& budget, const MemberContent& content);
