// libFuzzer target for the FAT volume reader: each input, read as a sparse volume image, is mounted
// and, when it mounts, its root is searched with every entry selected (carrying a cursor on, and
// afresh from the same entries), the label is looked up and a label is planned; the volume's
// fingerprint is the same before and after. An image's size may be less than its volume's (a dump cut short). Besides the
// sanitizers, the checks below trap when a result breaks the reader's promises (entries in order,
// inside the directory, a missing sector only past the end of a short image, writes inside the
// image).
#include <cstdint>
#include <cstring>

#include "platform/fat/directory_entries.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/label_creation.h"
#include "platform/fat/volume_fingerprint.h"
#include "sparse_image.h"

namespace {

using namespace pc::fat;

void check(bool promise) {
    if (!promise) __builtin_trap();
}

// The root searched as find next does, with one cursor carried from entry to entry; the first few
// steps must find what a search begun afresh at the same entry finds.
void search_root(const Volume& v) {
    constexpr int COMPARED_STEPS = 8;
    uint8_t any[NAME_LENGTH];
    std::memset(any, '?', NAME_LENGTH);
    uint32_t directory = root_directory(v);
    static DirectoryCursor cursor;
    Status s = open_directory(v, directory, 0, cursor);
    uint32_t index = 0;
    Found found, fresh;
    for (int step = 0; s == Status::ok; ++step) {
        s = find_from(v, cursor, any, 0x3F, found);
        if (step < COMPARED_STEPS) {
            Status again = find_entry(v, directory, index, any, 0x3F, fresh);
            check(again == s);
            check(s != Status::ok || (fresh.index == found.index && std::memcmp(fresh.entry, found.entry, ENTRY_SIZE) == 0));
        }
        check(s != Status::missing || source_is_short(v));
        if (s != Status::ok) break;
        check(found.index >= index && found.index < MAX_DIRECTORY_ENTRIES);
        check(entry_kind(found.entry) == EntryKind::used);
        index = found.index + 1;
    }
    if (find_label(v, any, found) == Status::ok) check(is_label_entry(found.entry));
}

void plan(const Volume& v) {
    static LabelWrite write;
    const uint8_t name[NAME_LENGTH] = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    LabelStatus status = plan_label(v, name, 0x1234, 0x5678, write);
    check(status != LabelStatus::missing || source_is_short(v));
    if (status != LabelStatus::ok) return;
    check(write.sector_size == v.sector_size);
    check(write.sector_offset + write.sector_size <= v.source.size);
    check(write.sector_offset >= static_cast<uint64_t>(v.root_start) * v.sector_size);
    check(write.boot_label_offset == 0 || write.boot_label_offset + NAME_LENGTH <= v.sector_size);
    check(write.backup_label_offset + NAME_LENGTH <= v.source.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SparseImage image = fuzz::parse_sparse(data, size);
    Volume v;
    Refusal refusal = Refusal::none;
    Status mounted = mount(fuzz::sparse_source(image), v, &refusal);
    check((mounted == Status::ok) == (refusal == Refusal::none));
    if (mounted != Status::ok) return 0;
    check(v.sector_size >= 512 && v.sector_size <= MAX_SECTOR_SIZE && v.cluster_count > 0);
    check((static_cast<uint64_t>(v.data_start) + static_cast<uint64_t>(v.cluster_count) * v.cluster_sectors) *
              v.sector_size <= v.size);
    uint64_t fingerprint = volume_fingerprint(v);
    search_root(v);
    plan(v);
    check(volume_fingerprint(v) == fingerprint);  // the reads left the volume as it was
    return 0;
}
