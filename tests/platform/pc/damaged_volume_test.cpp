// Damaged volumes: every request on them fails with "general failure", and nothing is written.
// (Images cut short and roots whose chain breaks are read as far as they go: see their own tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos_driver.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

using Damage = std::function<void(const std::string& image)>;

// Returns the damage as a function to be run later: the offset and bytes are copied into it, and
// no image is touched until a case calls it.
Damage bytes_at(uint64_t offset, std::vector<uint8_t> bytes) {
    return [=](const std::string& image) { patch(image, offset, bytes); };
}

// FAT32 entry `cluster` set to `value` in the first FAT.
Damage fat32_entry(uint32_t cluster, uint32_t value) {
    return [=](const std::string& image) {
        // An entry takes four bytes, lowest first: cluster 3 set to 2 puts 02 00 00 00 at 12 bytes
        // into the FAT.
        patch(image, fat_offset(image) + cluster * 4ull,
              {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    };
}

Damage cut_to(uint64_t size) {
    return [=](const std::string& image) { std::filesystem::resize_file(image, size); };
}

// The images the damage is done to: a 1.44 MB floppy, the same with 4096-byte sectors as mkfs.fat
// makes it (its 224-entry root is not a whole number of sectors), and a FAT32 volume.
enum class Base { floppy, big_sector_floppy, fat32 };

struct Case {
    const char* what;
    Base base;
    Damage damage;
};

// Makes a sound volume, damages it and sends three requests through drive A: a file search, a
// label search and a label creation. The files go in before the damage, while the volume is still
// whole, and the bytes to compare with are taken after it.
void expect_every_request_fails(const Case& c) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string image = dir.at("d.img");
    switch (c.base) {
    case Base::floppy: make_image(image, "", 1440); break;
    case Base::big_sector_floppy: make_image(image, "-S 4096", 1440); break;
    // 34000 KB are 68000 sectors; with one sector per cluster that leaves more than the 65525
    // clusters a FAT32 volume needs.
    case Base::fat32: make_image(image, "-F 32 -s 1", 34000); break;
    }
    add_files(image, 3);
    c.damage(image);
    std::vector<uint8_t> before = read_bytes(image);
    boot_machine({{'A', image}});

    DosResult r{};
    EXPECT_TRUE(find_all("a:*.*", 0x16, &r).empty());
    EXPECT_TRUE(r.carry);
    // Extended error 1Fh is the critical error code 0Ch plus 13h.
    EXPECT_EQ(r.ax, 0x1F);
    // Drives count from 1 here, while AL in the critical calls below counts from 0; both mean
    // drive A.
    EXPECT_EQ(search_label(1), 0xFF);
    r = create("A:\\NEWLABEL");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x1F);
    EXPECT_TRUE(read_bytes(image) == before) << "the damaged image was written";
    // One critical error for each of the three requests: a failed request must neither repeat its
    // error nor spare the next one from failing.
    ASSERT_EQ(critical_calls().size(), 3u);
    for (const CriticalCall& call : critical_calls()) {
        EXPECT_EQ(call.di, 0x0C);  // general failure
        EXPECT_EQ(call.al, 0);
    }
}

TEST(DamagedVolume, BootSectorFieldsOutOfRange) {
    // The offsets are boot sector fields, low byte first: E8h 03h is 1000, and 40h 0Bh is 2880
    // sectors for one FAT, as many as the whole floppy has. Root entries take 32 bytes, so 17 of
    // them fill 544 bytes, one sector and a bit, and 224 fill 7168, less than two sectors of 4096.
    const Case cases[] = {
        {"bytes per sector 0", Base::floppy, bytes_at(11, {0, 0})},
        {"bytes per sector 1000", Base::floppy, bytes_at(11, {0xE8, 0x03})},
        {"bytes per sector 256", Base::floppy, bytes_at(11, {0x00, 0x01})},
        {"bytes per sector 8192", Base::floppy, bytes_at(11, {0x00, 0x20})},
        {"sectors per cluster 0", Base::floppy, bytes_at(13, {0})},
        {"sectors per cluster 3", Base::floppy, bytes_at(13, {3})},
        {"no reserved sectors", Base::floppy, bytes_at(14, {0, 0})},
        {"FAT count 0", Base::floppy, bytes_at(16, {0})},
        {"FAT count 3", Base::floppy, bytes_at(16, {3})},
        {"root of 17 entries, not whole sectors", Base::floppy, bytes_at(17, {17, 0})},
        {"4096-byte sectors, root of 224 entries", Base::big_sector_floppy, [](const std::string&) {}},
        {"FAT12 without a root", Base::floppy, bytes_at(17, {0, 0})},
        {"no sectors", Base::floppy, bytes_at(19, {0, 0})},
        {"media byte 00h", Base::floppy, bytes_at(21, {0x00})},
        {"media byte F5h", Base::floppy, bytes_at(21, {0xF5})},
        {"FAT size 0", Base::floppy, bytes_at(22, {0, 0})},
        {"FAT and root larger than the volume", Base::floppy, bytes_at(22, {0x40, 0x0B})},
        {"FAT32 with a FAT16 size", Base::fat32, bytes_at(22, {1, 0})},
        {"FAT32 with a fixed root", Base::fat32, bytes_at(17, {0, 2})},
        {"FAT32 root cluster 0", Base::fat32, bytes_at(44, {0, 0, 0, 0})},
        {"FAT32 root cluster 1", Base::fat32, bytes_at(44, {1, 0, 0, 0})},
        {"FAT32 root cluster past the end", Base::fat32, bytes_at(44, {0, 0, 0, 1})},
    };
    for (const Case& c : cases) expect_every_request_fails(c);
}

TEST(DamagedVolume, RootChainsThatLoop) {
    const Case cases[] = {
        {"root cluster pointing at itself", Base::fat32, fat32_entry(2, 2)},
        {"root chain looping after 2 clusters", Base::fat32,
         [](const std::string& i) {
             // Clusters 2 and 3 point at each other, so the chain never reaches an end mark. The
             // three files fit in the first cluster's 16 entries, yet the search must return none
             // of them.
             fat32_entry(2, 3)(i);
             fat32_entry(3, 2)(i);
         }},
    };
    for (const Case& c : cases) expect_every_request_fails(c);
}

TEST(DamagedVolume, ImagesCutInsideTheBootSector) {
    // The first 300 bytes still hold the layout fields, so it is the incomplete 512-byte sector
    // that has to be refused.
    const Case cases[] = {
        {"cut inside the boot sector", Base::floppy, cut_to(300)},
        {"empty", Base::floppy, cut_to(0)},
    };
    for (const Case& c : cases) expect_every_request_fails(c);
}

}  // namespace
