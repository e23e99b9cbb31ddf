// The disk's facts on images made by mkfs.fat: serial, OEM name, type and geometry as made, the
// capacity as fsck.fat counts clusters, free space as mdir reports it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fat/tree_facts.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;
using namespace pc::fat;

// The context is the address of the image's byte vector. The length is compared with the room left
// after `offset`, not added to it, so a huge offset cannot wrap the sum and pass the check.
bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    if (offset > bytes->size() || length > bytes->size() - offset) return false;
    std::memcpy(buffer, bytes->data() + offset, length);
    return true;
}

// The number before `word` in the tool's output, digit groups (mdir's "1 449 472") joined.
uint64_t number_before(const std::string& out, const std::string& word) {
    // Only the first occurrence of `word` counts, so a caller whose tool prints the word more than
    // once has to cut the output down first.
    size_t end = out.find(word);
    EXPECT_NE(end, std::string::npos) << out;
    std::string digits;
    // Walks backwards from `word` and stops at the first character that is neither digit nor
    // space: in "/2847 clusters" the slash ends the scan and 2847 remains. Two numbers with
    // nothing but spaces between them would be joined into one.
    for (size_t i = end; i-- > 0 && (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ' ');)
        if (out[i] != ' ') digits.insert(digits.begin(), out[i]);
    // Throws std::invalid_argument when no digit stood before the word, which also fails the
    // calling test.
    return std::stoull(digits);
}

TEST(TreeFacts, AgreeWithMkfsFsckAndMdir) {
    struct Case {
        const char* options;
        int kib;
        FatType type;
        uint32_t sector, cluster;
    } cases[] = {
        {"-F 12", 1440, FatType::fat12, 512, 512},
        {"-F 16 -s 4", 16384, FatType::fat16, 512, 2048},
        {"-F 32 -s 1 -S 1024", 70000, FatType::fat32, 1024, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        std::string image = dir.at("facts.img");
        make_image(image, std::string(c.options) + " -i 1A2B3C4D", c.kib);
        // The file makes free space differ from capacity. Its 3000 bytes take 6 clusters of 512, 2
        // of 2048 or 3 of 1024, so free space has to be counted in whole clusters to agree with
        // mdir.
        add_file(image, "SOME.DAT", 3000);
        std::vector<uint8_t> bytes = read_bytes(image);
        Volume volume;
        // The source carries a pointer to `bytes`, so the vector must stay alive and unchanged for
        // as long as the volume is read.
        ASSERT_EQ(mount({read_memory, &bytes, bytes.size()}, volume), Status::ok);
        DiskFacts facts;
        ASSERT_EQ(read_disk_facts(volume, facts), Status::ok);
        EXPECT_TRUE(facts.has_serial);
        EXPECT_EQ(facts.serial, 0x1A2B3C4Du);
        EXPECT_STREQ(facts.oem_name, "mkfs.fat");
        EXPECT_EQ(facts.type, c.type);
        EXPECT_EQ(facts.bytes_per_sector, c.sector);
        EXPECT_EQ(facts.cluster_size, c.cluster);
        std::string fsck = must("fsck.fat -n " + shell_quoted(image));
        // fsck.fat prints used and total clusters as "used/total clusters". Searching back from
        // the word to the slash leaves only the total for number_before.
        size_t slash = fsck.rfind('/', fsck.find(" clusters"));
        EXPECT_EQ(facts.capacity, number_before(fsck.substr(slash), " clusters") * c.cluster);
        EXPECT_EQ(facts.free_bytes, number_before(must("mdir -i " + shell_quoted(image) + " ::"), " bytes free"));
    }
}

TEST(TreeFacts, NoSerialWithoutTheExtendedRecord) {
    TempDir dir;
    std::string image = dir.at("old.img");
    make_image(image, "-F 12", 360);
    // Zeroing the signature byte marks the extended record as absent. The serial's own bytes stay
    // in the image, so the reader must go by the signature and not by whether the serial looks
    // filled in.
    patch(image, FAT16_EXTENDED.signature.offset, {0});
    std::vector<uint8_t> bytes = read_bytes(image);
    Volume volume;
    ASSERT_EQ(mount({read_memory, &bytes, bytes.size()}, volume), Status::ok);
    DiskFacts facts;
    ASSERT_EQ(read_disk_facts(volume, facts), Status::ok);
    EXPECT_FALSE(facts.has_serial);
    EXPECT_STREQ(fat_type_name(facts.type), "FAT12");
}

}  // namespace
