// libFuzzer target for the sector source stack: each input is a whole stored file, opened as a
// drive opens it (its content told by its first bytes: gzip and ZIP unpacked, floppy image
// containers handed to libdsk in a memory file, partitions), under small limits so that a bomb is
// met within the fuzzer's memory; the ZIP's disk members are listed, and the volume on top is
// mounted and walked. The checks trap when a medium passes its limits or reads outside itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fat/tree.h"
#include "platform/media/medium.h"

namespace {

using namespace pc::media;

void check(bool promise) {
    if (!promise) __builtin_trap();
}

bool read_input(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto& input = *static_cast<const std::vector<uint8_t>*>(context);
    if (offset > input.size() || length > input.size() - offset) return false;
    if (length > 0) std::memcpy(buffer, input.data() + offset, length);
    return true;
}

Limits fuzz_limits() {
    Limits l;
    l.container_bytes = 2 << 20;
    l.image_bytes = 8 << 20;
    l.ratio_floor = 1 << 20;
    return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    std::vector<uint8_t> input(data, data + length);
    pc::fat::ByteSource file{read_input, &input, input.size()};
    Limits limits = fuzz_limits();
    std::vector<std::string> names;
    std::string why;
    if (disk_members(file, limits, names, why) == MediumStatus::ok && !names.empty()) names.resize(1);
    Medium medium;
    if (open_medium(file, names, limits, medium, why) != MediumStatus::ok) return 0;
    check(medium.source.size <= limits.image_bytes || medium.layers.empty());
    pc::fat::Volume volume;
    if (pc::fat::mount(medium.source, volume) != pc::fat::Status::ok) return 0;
    pc::fat::Tree tree;
    pc::fat::walk_tree(volume, nullptr, tree);
    return 0;
}
