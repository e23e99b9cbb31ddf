// libFuzzer target for the ARJ and ARC listers written here: each input is listed as both kinds.
// Besides the sanitizers, the checks trap when a listing breaks the listers' promises: never more
// members than the limit, a member's content handed over only when it is the member's size (and
// within the input), and the same listing when the input is listed again.
#include <cstdint>
#include <vector>

#include "archive_arc.h"
#include "archive_arj.h"

namespace {

void check(bool promise) {
    if (!promise) __builtin_trap();
}

struct Given {
    const uint8_t* input;
    size_t size;
};

ArchiveListing listed(void (*list)(const uint8_t*, size_t, ArchiveListing&, const MemberContent&), Given g) {
    ArchiveListing listing;
    list(g.input, g.size, listing, [g](ArchiveListing& l, const uint8_t* data, size_t size) {
        check(!l.members.empty() && l.members.back().size == size);
        check(data >= g.input && size <= g.size && data - g.input <= static_cast<ptrdiff_t>(g.size - size));
        l.members.back().has_sha256 = true;  // marks the member whose content came
    });
    check(listing.members.size() <= ARCHIVE_MEMBER_LIMIT);
    return listing;
}

bool same(const ArchiveListing& a, const ArchiveListing& b) {
    if (a.damaged != b.damaged || a.members.size() != b.members.size()) return false;
    for (size_t i = 0; i < a.members.size(); ++i) {
        const ArchiveMember &x = a.members[i], &y = b.members[i];
        if (x.path != y.path || x.size != y.size || x.crc32 != y.crc32 || x.has_sha256 != y.has_sha256) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Given g{data, size};
    for (auto list : {list_arj, list_arc}) check(same(listed(list, g), listed(list, g)));
    arj_signature(data, size);
    arc_signature(data, size);
    return 0;
}
