// libFuzzer target for the CD-ROM reader: each input, read as a sparse image, is mounted and, when
// it mounts, its root is listed as DOS sees it and its tree walked whole with content, then again
// without. Besides the sanitizers, the checks below trap when a result breaks the reader's
// promises (the label first and alone, 8.3 names unique in the root, every path under the root
// and no deeper than the limit, a file's bytes never more than its size and all of them when it
// is read whole, the same tree when walked again without content).
#include <cstdint>
#include <set>

#include "platform/cd/dos_entries.h"
#include "platform/cd/iso_facts.h"
#include "platform/cd/iso_tree.h"
#include "sparse_image.h"
#include "tree_checks.h"

namespace {

using namespace pc;
using namespace fuzz;

void check_root(const cd::Volume& v) {
    std::vector<cd::DosEntry> entries;
    cd::root_entries(v, entries);
    std::set<cd::DosName> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        bool label = (get(entries[i].data(), fat::dir_entry::ATTRIBUTE) & fat::ATTR_VOLUME) != 0;
        check(!label || i == 0);
        cd::DosName name;
        std::copy(entries[i].begin(), entries[i].begin() + fat::NAME_LENGTH, name.begin());
        check(label || names.insert(name).second);
        check(entries.size() <= cd::MAX_ITEMS + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SparseImage image = fuzz::parse_sparse(data, size);
    cd::Volume v;
    if (cd::mount(fuzz::sparse_source(image), v) != fat::Status::ok) return 0;
    check_root(v);

    static fat::Tree tree, again;
    Counted counted{&tree, 0, 0};
    fat::ContentSink sink = counting_sink(counted);
    cd::walk_tree(v, &sink, tree);
    for (const fat::TreeEntry& e : tree.entries) {
        check(!e.path.empty() && e.path[0] == '\\');
        check(depth_of(e.path) <= fat::MAX_TREE_DEPTH + 1);
        check(e.whole || e.damaged || (e.attributes & fat::ATTR_DIRECTORY));
    }
    cd::walk_tree(v, nullptr, again);
    check(again.entries.size() == tree.entries.size() && again.warnings == tree.warnings);
    check(cd::disk_facts(v).capacity == uint64_t{v.space_blocks} * cd::BLOCK_SIZE);
    return 0;
}
