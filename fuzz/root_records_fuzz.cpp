// libFuzzer target for the root's records made from a volume (dskutil add's scan pool): each
// input, read as a sparse volume image, is mounted and, when it mounts, its label and root records
// are read. Besides the sanitizers, the checks trap when a result breaks the reader's promises
// (no more records than the root has entries, each under a blank label with its filler zero,
// the same label and records when read again).
#include <cstdint>
#include <cstring>

#include "root_records.h"
#include "sparse_image.h"

namespace {

void check(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SparseImage image = fuzz::parse_sparse(data, size);
    pc::fat::Volume v;
    if (pc::fat::mount(fuzz::sparse_source(image), v) != pc::fat::Status::ok) return 0;
    static RootScan scan, again;
    bool read = read_root_records(v, scan);
    check(read_root_records(v, again) == read);
    if (!read) return 0;
    check(again.labelled == scan.labelled && again.records.size() == scan.records.size());
    check(!scan.labelled ||
          (scan.label[DISK_LABEL_SIZE] == 0 && std::memcmp(scan.label, again.label, DISK_LABEL_SIZE) == 0));
    uint32_t root_entries = v.root_entries ? v.root_entries : pc::fat::MAX_DIRECTORY_ENTRIES;
    check(scan.records.size() <= root_entries);
    for (size_t i = 0; i < scan.records.size(); ++i) {
        const uint8_t* r = scan.records[i].bytes;
        check(std::memcmp(r, again.records[i].bytes, CATALOG_RECORD_SIZE) == 0);
        for (int b = FIELD_LABEL; b < FIELD_LABEL + DISK_LABEL_SIZE; ++b) check(r[b] == ' ');
        for (int b = FIELD_FILLER; b < CATALOG_RECORD_SIZE; ++b) check(r[b] == 0);
    }
    return 0;
}
