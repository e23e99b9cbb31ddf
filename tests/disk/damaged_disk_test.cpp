// F1 on disks that DOS reads only in part: an image cut short after its root directory, and a
// FAT32 root whose cluster chain breaks after its first cluster. What DOS can read is catalogued
// under the disk's own label, without a prompt or a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "disk_fixture.h"

namespace {

uint32_t word_at(const std::string& image, uint64_t at) {
    std::vector<uint8_t> b = read_bytes(image);
    return b[at] | b[at + 1] << 8;
}

// Byte offset of the first sector after the FATs (FAT12: the fixed root), from the boot sector.
uint64_t after_fats(const std::string& image, uint32_t fat_sectors) {
    uint32_t fats = read_bytes(image)[16];
    return (word_at(image, 14) + static_cast<uint64_t>(fats) * fat_sectors) * word_at(image, 11);
}

void cut_after_root(const std::string& image) {
    std::filesystem::resize_file(image, after_fats(image, word_at(image, 22)) + word_at(image, 17) * 32ull);
}

// The FAT entry of cluster 2, the root's first cluster, marked free.
void break_fat32_root(const std::string& image) {
    patch(image, static_cast<uint64_t>(word_at(image, 14)) * word_at(image, 11) + 2 * 4, {0, 0, 0, 0});
}

struct DamageCase {
    const char* what;
    ImageRecipe layout;
    std::function<void(const std::string&)> damage;
    size_t readable;  // the entries DOS reads, the first in directory order
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

ImageRecipe with_files(ImageRecipe layout, int count) {
    for (int i = 0; i < count; ++i) layout.entries.push_back({"F" + std::to_string(i) + ".DAT", 100u + i, ""});
    return layout;
}

class PartlyReadableDisk : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PartlyReadableDisk, IsCataloguedAsFarAsDosReadsIt) {
    const DamageCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"));
    std::string image = dir.at("a.img");
    make_image(image, c.layout);
    std::vector<std::string> names = mdir_names(image);
    ASSERT_GE(names.size(), c.readable);
    c.damage(image);

    pc::HeadlessResult result = run_dsklog(dir, "F1 F10", image);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(message_boxes(result).empty());
    std::vector<CatalogRecord> expected;
    for (size_t i = 0; i < c.readable; ++i) {
        const ImageEntry* e = nullptr;
        for (const ImageEntry& entry : c.layout.entries)
            if (entry.name == names[i]) e = &entry;
        ASSERT_NE(e, nullptr) << names[i];
        expected.push_back(catalog_entry(c.layout.label, e->name, e->size));
    }
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartlyReadableDisk,
    ::testing::Values(DamageCase{"a floppy cut after its root", with_files({"CUTDUMP", {}}, 6), cut_after_root, 6},
                      // 512-byte clusters of 16 entries: the label and 15 files in the first.
                      DamageCase{"a FAT32 root broken after its first cluster",
                                 with_files({"BROKEN", {}, "-F 32 -s 1", 34000}, 40), break_fat32_root, 15}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
