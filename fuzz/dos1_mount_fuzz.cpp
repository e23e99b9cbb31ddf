// libFuzzer target for the mount of DOS 1.x disks (no parameter block): the input's first byte
// picks one of the four sizes DOS 1.x knew, and the rest is the image's first bytes (its boot
// sector, FATs and root), the others zero. A volume that mounts is walked whole; the checks trap
// when a disk without a parameter block mounts with a layout DOS 1.x never wrote.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fat/tree.h"

namespace {

using namespace pc::fat;

void check(bool promise) {
    if (!promise) __builtin_trap();
}

constexpr uint32_t SIZES[] = {160 * 1024, 180 * 1024, 320 * 1024, 360 * 1024};

bool read_image(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto& image = *static_cast<const std::vector<uint8_t>*>(context);
    if (offset > image.size() || length > image.size() - offset) return false;
    if (length > 0) std::memcpy(buffer, image.data() + offset, length);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    if (length == 0) return 0;
    std::vector<uint8_t> image(SIZES[data[0] % 4], 0);
    std::memcpy(image.data(), data + 1, std::min(length - 1, image.size()));
    Volume volume;
    if (mount({read_image, &image, image.size()}, volume) != Status::ok) return 0;
    // A disk with a parameter block may claim more than the image holds (a dump cut short mounts);
    // one without takes its size from the image.
    bool no_parameter_block = image[11] == 0 && image[12] == 0;  // no bytes per sector
    if (no_parameter_block)
        check(volume.size <= image.size() && volume.type == FatType::fat12 && volume.sector_size == 512 &&
              volume.label_offset == 0);
    Tree tree;
    walk_tree(volume, nullptr, tree);
    return 0;
}
