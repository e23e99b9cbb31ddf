// A FAT32 root whose cluster chain breaks after its first cluster (the FAT entry free, reserved,
// bad or past the volume): DOS reads the entries in order up to the break, so the label and the
// files of the first cluster are found and the break ends the search as "no more files". The drive
// notes the damaged directory; no label is written into it, for one may stand past the break.
#include <gtest/gtest.h>

#include "dos_driver.h"
#include "platform/pc/machine.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

// The FAT32 entry of the root's first cluster (cluster 2, as mkfs.fat makes it) set to `value`.
void break_root_chain(const std::string& image, uint32_t value) {
    patch(image, fat_offset(image) + 2 * 4, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

TEST(BrokenRootChain, TheEntriesBeforeTheBreakAreServed) {
    const struct {
        const char* what;
        uint32_t value;
    } breaks[] = {{"a free cluster", 0}, {"cluster 1", 1}, {"a bad cluster", 0x0FFFFFF7}, {"past the last cluster", 0x00FFFFFF}};
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.what);
        TempDir dir;
        std::string image = dir.at("r.img"), unlabelled = dir.at("u.img");
        // 512-byte clusters of 16 entries: the label and 40 files take three.
        make_image(image, "-F 32 -s 1 -n BROKEN", 34000);
        make_image(unlabelled, "-F 32 -s 1", 34000);
        add_files(image, 40);
        add_files(unlabelled, 40);
        boot_machine({{'A', image}});
        std::vector<std::string> whole = names_of(find_all("a:*.*", 0x16));
        ASSERT_EQ(whole.size(), 40u);
        EXPECT_FALSE(pc::drive_notes(0).damaged_directory);

        break_root_chain(image, b.value);
        break_root_chain(unlabelled, b.value);
        std::vector<uint8_t> before = read_bytes(unlabelled);
        boot_machine({{'A', image}, {'B', unlabelled}});
        DosResult last{};
        EXPECT_EQ(names_of(find_all("a:*.*", 0x16, &last)), std::vector<std::string>(whole.begin(), whole.begin() + 15));
        EXPECT_EQ(last.ax, 0x12);
        std::string label;
        EXPECT_EQ(search_label(1, &label), 0x00);
        EXPECT_EQ(label, "BROKEN     ");
        EXPECT_TRUE(critical_calls().empty());
        EXPECT_TRUE(pc::drive_notes(0).damaged_directory);

        EXPECT_EQ(find_all("b:*.*", 0x16).size(), 16u);
        EXPECT_EQ(search_label(2), 0xFF);
        DosResult r = create("B:\\NEWLABEL");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 0x1F);
        EXPECT_TRUE(read_bytes(unlabelled) == before) << "a label was written into the damaged root";
    }
}

}  // namespace
