/*
 * Sends an archive's bytes to the reader for its kind, with a callback that the reader runs on
 * unpacked member content. The callback takes checksums and, at the outer level, lists content
 * that is itself an archive into a separate listing, then merged behind its holder. list_into and
 * the callback thus call each other; the depth ends that recursion, and one budget is shared by
 * reference across the levels.
 */
#include "archive_list.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>

#include "archive_arc.h"
#include "archive_arj.h"
#include "archive_content.h"
#include "archive_libarchive.h"

namespace {

// Archives inside archives are listed this deep; deeper ones are members only.
constexpr int NESTING_LIMIT = 1;

void list_into(ArchiveKind kind, const uint8_t* bytes, size_t size, int depth, UnpackBudget& budget,
               ArchiveListing& listing);

void take_checksums(ArchiveMember& m, const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t done = 0; done < size;) {
        // zlib takes the length as a uInt, narrower than size_t on 64-bit systems, so long content
        // goes in pieces: 2.5 GiB as 1, 1 and 0.5 GiB.
        uInt part = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
        crc = crc32(crc, data + done, part);
        done += part;
    }
    m.has_crc32 = true;
    m.crc32 = static_cast<uint32_t>(crc);
    m.has_sha256 = EVP_Digest(data, size, m.sha256, nullptr, EVP_sha256(), nullptr) == 1;
}

// The members of the nested archive after the member that holds it, named under it.
void take_nested(ArchiveListing& listing, size_t holder, ArchiveListing& inner) {
    // A copy, since push_back below may move the members in memory and leave a reference dangling.
    const std::string name = listing.members[holder].path;
    if (inner.damaged) {
        listing.members[holder].damaged = true;
        listing.warnings.push_back("its member " + name + " is a damaged archive: " + inner.damage);
    }
    for (const std::string& w : inner.warnings) listing.warnings.push_back("its member " + name + ": " + w);
    // The inner min keeps the subtraction from wrapping. With 65530 members already listed the
    // room is 6, so of 10 nested members the first 6 are moved over.
    size_t room = ARCHIVE_MEMBER_LIMIT - std::min(ARCHIVE_MEMBER_LIMIT, listing.members.size());
    if (inner.members.size() > room) listing.warnings.push_back(MEMBER_LIMIT_WARNING);
    for (size_t i = 0; i < inner.members.size() && i < room; ++i) {
        inner.members[i].path = name + "\\" + inner.members[i].path;
        listing.members.push_back(std::move(inner.members[i]));
    }
}

MemberContent content_taker(int depth, UnpackBudget& budget) {
    return [depth, &budget](ArchiveListing& listing, const uint8_t* data, size_t size) {
        // The reader must have appended the member before it hands over the content: the last one
        // is taken as the holder.
        size_t holder = listing.members.size() - 1;
        take_checksums(listing.members[holder], data, size);
        ArchiveKind kind = depth < NESTING_LIMIT ? archive_kind(data, size) : ArchiveKind::none;
        if (kind == ArchiveKind::none) return;
        ArchiveListing inner;
        list_into(kind, data, size, depth + 1, budget, inner);
        take_nested(listing, holder, inner);
    };
}

void list_into(ArchiveKind kind, const uint8_t* bytes, size_t size, int depth, UnpackBudget& budget,
               ArchiveListing& listing) {
    MemberContent content = content_taker(depth, budget);
    if (kind == ArchiveKind::arj) list_arj(bytes, size, listing, content);
    else if (kind == ArchiveKind::arc) list_arc(bytes, size, listing, content);
    else list_with_libarchive(kind, bytes, size, listing, budget, content);
}

}  // namespace

ArchiveListing list_archive(ArchiveKind kind, const uint8_t* bytes, size_t size) {
    ArchiveListing listing;
    UnpackBudget budget;
    if (kind != ArchiveKind::none) list_into(kind, bytes, size, 0, budget, listing);
    return listing;
}
