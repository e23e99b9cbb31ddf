// libFuzzer target for the whole member lister: each input is told apart by its content and,
// when it is an archive, listed as dskutil lists one on a disk (libarchive's readers and ours,
// nested archives, the unpacking limits). The checks trap when a listing breaks its promises:
// no more members than the limit, and no member past the unpacking limit with checksums of its
// content.
#include <cstdint>

#include "archive_kind.h"
#include "archive_list.h"

namespace {

void check(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveKind kind = archive_kind(data, size);
    if (kind == ArchiveKind::none) return 0;
    ArchiveListing listing = list_archive(kind, data, size);
    check(listing.members.size() <= ARCHIVE_MEMBER_LIMIT);
    for (const ArchiveMember& m : listing.members)
        check(!m.has_sha256 || m.size <= MEMBER_UNPACK_LIMIT);
    return 0;
}
