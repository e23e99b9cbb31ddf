// libFuzzer target for the partition table reader: each input, read as a sparse image, has its
// MBR or GPT read, and then the medium opened on it with no partition asked for and with partition
// 2. Besides the sanitizers, the checks below trap when a result breaks the reader's promises
// (every partition inside the image, numbers in order, reads of a partition inside it).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/medium.h"
#include "platform/media/partitions.h"
#include "sparse_image.h"

namespace {

using namespace pc::media;

void check(bool promise) {
    if (!promise) __builtin_trap();
}

// Reads from a partition's source may only reach its own bytes.
void read_through(const Medium& m) {
    uint8_t sector[TABLE_SECTOR_SIZE];
    const pc::fat::ByteSource& s = m.source;
    if (s.size >= sizeof sector) {
        s.read(s.context, 0, sector, sizeof sector);
        s.read(s.context, s.size - sizeof sector, sector, sizeof sector);
    }
    check(!s.read(s.context, s.size, sector, 1) || s.size == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    fuzz::SparseImage image = fuzz::parse_sparse(data, length);
    pc::fat::ByteSource source = fuzz::sparse_source(image);
    std::vector<Partition> partitions;
    PartitionTable table = read_partitions(source, partitions);
    check(table != PartitionTable::none || partitions.empty());
    uint32_t last = 0;
    for (const Partition& p : partitions) {
        check(p.offset < source.size && p.size > 0 && p.size <= source.size - p.offset);
        check(p.number > 0 && (p.number > last || p.number >= 5));
        last = p.number;
    }
    for (const std::vector<std::string>& selectors : {std::vector<std::string>{}, std::vector<std::string>{"2"}}) {
        Medium medium;
        std::string why;
        if (open_medium(source, selectors, Limits{}, medium, why) == MediumStatus::ok) {
            check(medium.source.size <= source.size);
            read_through(medium);
        }
    }
    return 0;
}
