// libFuzzer target for the whole member lister: each input goes, in pieces as the disk walk hands
// a file's content over, through the collector that tells an archive by its content and lists it
// as dskutil lists one on a disk (libarchive's readers and ours, nested archives, the unpacking
// limits), and its members become entries after the file's own. The checks trap when a listing
// breaks its promises: no more members than the limit, every entry under the file's path, no
// member past the unpacking limit with checksums of its content, and the same listing when the
// input comes whole.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_collect.h"
#include "archive_list.h"

namespace {

void check(bool promise) {
    if (!promise) __builtin_trap();
}

const std::string FILE_PATH = "\\GAMES\\FILE.ZIP";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pieces of a size the input sets, so that a seed stays an archive.
    size_t piece = 1 + size % 4099;
    ArchiveCollector collector;
    collect_begin(collector);
    for (size_t at = 0; at < size; at += piece)
        collect_bytes(collector, data + at, static_cast<uint32_t>(std::min(piece, size - at)));
    collect_end(collector, 0);
    std::vector<DeepEntry> entries(1);
    entries[0].path = FILE_PATH;
    std::vector<std::string> warnings;
    append_members(collector, 0, entries, warnings);

    ArchiveKind kind = archive_kind(data, size);
    if (kind == ArchiveKind::none) {
        check(entries.size() == 1 && warnings.empty());
        return 0;
    }
    ArchiveListing listing = list_archive(kind, data, size);
    check(listing.members.size() <= ARCHIVE_MEMBER_LIMIT);
    check(entries.size() == listing.members.size() + 1);
    for (size_t i = 0; i < listing.members.size(); ++i) {
        const ArchiveMember& m = listing.members[i];
        check(!m.has_sha256 || m.size <= MEMBER_UNPACK_LIMIT);
        check(entries[i + 1].path == FILE_PATH + "\\" + m.path);
    }
    check(entries[0].damaged == listing.damaged);
    return 0;
}
