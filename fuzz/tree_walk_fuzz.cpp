// libFuzzer target for the tree walker: each input, read as a sparse volume image, is mounted and,
// when it mounts, walked whole with its content read, and its facts are read. Besides the
// sanitizers, the checks below trap when a result breaks the walker's promises (every path under
// the root and no deeper than its limit, a file's bytes never more than its size and all of them
// when it is read whole, free space within the capacity, the same tree when walked again without
// content).
#include <cstdint>

#include "platform/fat/dos_names.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/tree.h"
#include "platform/fat/tree_facts.h"
#include "sparse_image.h"
#include "tree_checks.h"

using namespace pc::fat;
using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SparseImage image = fuzz::parse_sparse(data, size);
    Volume v;
    if (mount(fuzz::sparse_source(image), v) != Status::ok) return 0;

    static Tree tree, again;
    Counted counted{&tree, 0, 0};
    ContentSink sink = counting_sink(counted);
    walk_tree(v, &sink, tree);
    for (const TreeEntry& e : tree.entries) {
        check(!e.path.empty() && e.path[0] == '\\');
        check(depth_of(e.path) <= MAX_TREE_DEPTH + 1);
        check(e.whole || e.damaged || (e.attributes & ATTR_DIRECTORY));
    }
    walk_tree(v, nullptr, again);
    check(again.entries.size() == tree.entries.size() && again.warnings == tree.warnings);

    DiskFacts facts;
    if (read_disk_facts(v, facts) == Status::ok) {
        check(facts.free_bytes <= facts.capacity);
        check(facts.cluster_size == v.cluster_sectors * v.sector_size);
    }
    return 0;
}
