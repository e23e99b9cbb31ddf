// Which rule of the boot sector refuses a volume: each row breaks one field of a valid volume, and
// the reader must name the rule that field breaks (a rule dropped from the reader shows as the
// volume mounting, or as a later rule firing instead).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fat/fat_volume.h"

namespace {

using namespace pc;
using namespace pc::fat;
namespace b = boot_sector;

// A volume whose every byte but the boot sector's reads as zero; only the boot sector is read
// when the volume mounts (and, on FAT32, the backup boot sector, which zeros leave without a label).
struct BootOnly {
    uint8_t boot[512] = {};
    uint64_t size = 0;
};

bool read_boot_only(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const BootOnly& v = *static_cast<const BootOnly*>(context);
    if (offset > v.size || length > v.size - offset) return false;
    std::memset(buffer, 0, length);
    for (uint64_t i = offset; i < offset + length && i < sizeof v.boot; ++i) buffer[i - offset] = v.boot[i];
    return true;
}

// A 1.44 MB-shaped FAT12 floppy with two-sector clusters: 1 reserved, 2 FATs of 9, 224 root
// entries (14 sectors), so the data area starts at sector 33.
BootOnly fat12() {
    BootOnly v;
    put(v.boot, b::BYTES_PER_SECTOR, 512);
    put(v.boot, b::SECTORS_PER_CLUSTER, 2);
    put(v.boot, b::RESERVED_SECTORS, 1);
    put(v.boot, b::FAT_COUNT, 2);
    put(v.boot, b::ROOT_ENTRIES, 224);
    put(v.boot, b::TOTAL_SECTORS_16, 2880);
    put(v.boot, b::MEDIA, 0xF0);
    put(v.boot, b::FAT_SIZE_16, 9);
    v.size = 2880 * 512;
    return v;
}

// A FAT32 volume of 70000 one-sector clusters, its root at cluster 2.
BootOnly fat32() {
    BootOnly v;
    put(v.boot, b::BYTES_PER_SECTOR, 512);
    put(v.boot, b::SECTORS_PER_CLUSTER, 1);
    put(v.boot, b::RESERVED_SECTORS, 32);
    put(v.boot, b::FAT_COUNT, 2);
    put(v.boot, b::MEDIA, 0xF8);
    put(v.boot, b::TOTAL_SECTORS_32, 32 + 2 * 547 + 70000);
    put(v.boot, b::FAT_SIZE_32, 547);
    put(v.boot, b::ROOT_CLUSTER, 2);
    v.size = uint64_t{32 + 2 * 547 + 70000} * 512;
    return v;
}

struct Row {
    const char* broken;
    BootOnly (*base)();
    void (*change)(BootOnly&);
    Refusal refusal;
};

void set(BootOnly& v, Field f, uint32_t value) { put(v.boot, f, value); }

TEST(VolumeRefusal, EachRuleNamesItself) {
    const Row rows[] = {
        {"nothing (FAT12)", fat12, [](BootOnly&) {}, Refusal::none},
        {"nothing (FAT32)", fat32, [](BootOnly&) {}, Refusal::none},
        {"a source shorter than a boot sector", fat12, [](BootOnly& v) { v.size = 511; },
         Refusal::unreadable_boot_sector},
        {"bytes per sector not a power of two", fat12, [](BootOnly& v) { set(v, b::BYTES_PER_SECTOR, 768); },
         Refusal::bytes_per_sector},
        {"bytes per sector below 512", fat12, [](BootOnly& v) { set(v, b::BYTES_PER_SECTOR, 256); },
         Refusal::bytes_per_sector},
        {"bytes per sector above the largest", fat12,
         [](BootOnly& v) { set(v, b::BYTES_PER_SECTOR, MAX_SECTOR_SIZE * 2); }, Refusal::bytes_per_sector},
        {"sectors per cluster not a power of two", fat12, [](BootOnly& v) { set(v, b::SECTORS_PER_CLUSTER, 3); },
         Refusal::sectors_per_cluster},
        {"no sectors per cluster", fat12, [](BootOnly& v) { set(v, b::SECTORS_PER_CLUSTER, 0); },
         Refusal::sectors_per_cluster},
        {"no reserved sectors", fat12, [](BootOnly& v) { set(v, b::RESERVED_SECTORS, 0); },
         Refusal::reserved_sectors},
        {"nothing: one FAT", fat12, [](BootOnly& v) { set(v, b::FAT_COUNT, 1); }, Refusal::none},
        {"nothing: media FFh", fat12, [](BootOnly& v) { set(v, b::MEDIA, 0xFF); }, Refusal::none},
        {"no FAT", fat12, [](BootOnly& v) { set(v, b::FAT_COUNT, 0); }, Refusal::fat_count},
        {"three FATs", fat12, [](BootOnly& v) { set(v, b::FAT_COUNT, 3); }, Refusal::fat_count},
        {"a FAT12 FAT of no sectors", fat12, [](BootOnly& v) { set(v, b::FAT_SIZE_16, 0); }, Refusal::fat_size},
        {"a FAT32 FAT of no sectors", fat32, [](BootOnly& v) { set(v, b::FAT_SIZE_32, 0); }, Refusal::fat_size},
        {"media F7h", fat12, [](BootOnly& v) { set(v, b::MEDIA, 0xF7); }, Refusal::media},
        {"media EFh", fat12, [](BootOnly& v) { set(v, b::MEDIA, 0xEF); }, Refusal::media},
        {"a root of part of a sector", fat12, [](BootOnly& v) { set(v, b::ROOT_ENTRIES, 225); },
         Refusal::root_entries},
        {"no sectors", fat12, [](BootOnly& v) { set(v, b::TOTAL_SECTORS_16, 0); }, Refusal::total_sectors},
        {"no sector past the root", fat12, [](BootOnly& v) { set(v, b::TOTAL_SECTORS_16, 33); },
         Refusal::data_area},
        {"less than a cluster past the root", fat12, [](BootOnly& v) { set(v, b::TOTAL_SECTORS_16, 34); },
         Refusal::cluster_count},
        {"a FAT12 volume without a fixed root", fat12, [](BootOnly& v) { set(v, b::ROOT_ENTRIES, 0); },
         Refusal::layout},
        {"a FAT32 volume with a fixed root", fat32, [](BootOnly& v) { set(v, b::ROOT_ENTRIES, 16); },
         Refusal::layout},
        {"a FAT32 volume with a 16-bit FAT size", fat32, [](BootOnly& v) { set(v, b::FAT_SIZE_16, 547); },
         Refusal::layout},
        {"a FAT32 root at cluster 0", fat32, [](BootOnly& v) { set(v, b::ROOT_CLUSTER, 0); },
         Refusal::root_cluster},
        {"a FAT32 root at cluster 1", fat32, [](BootOnly& v) { set(v, b::ROOT_CLUSTER, 1); },
         Refusal::root_cluster},
        {"a FAT32 root past the last cluster", fat32, [](BootOnly& v) { set(v, b::ROOT_CLUSTER, 70002); },
         Refusal::root_cluster},
    };
    for (const Row& row : rows) {
        BootOnly image = row.base();
        row.change(image);
        Volume v;
        Refusal refusal = Refusal::none;
        Status status = mount({read_boot_only, &image, image.size}, v, &refusal);
        EXPECT_EQ(static_cast<int>(refusal), static_cast<int>(row.refusal)) << row.broken;
        EXPECT_EQ(status, row.refusal == Refusal::none ? Status::ok : Status::failure) << row.broken;
    }
}

// The last cluster itself is inside the volume: the root-cluster rule refuses only past it.
TEST(VolumeRefusal, Fat32RootMayBeTheLastCluster) {
    BootOnly image = fat32();
    set(image, b::ROOT_CLUSTER, 70001);
    Volume v;
    Refusal refusal = Refusal::fat_count;
    EXPECT_EQ(mount({read_boot_only, &image, image.size}, v, &refusal), Status::ok);
    EXPECT_EQ(static_cast<int>(refusal), static_cast<int>(Refusal::none));
    EXPECT_EQ(v.cluster_count, 70000u);
}

}  // namespace
