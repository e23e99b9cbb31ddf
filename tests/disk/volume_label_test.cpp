// Reading and writing volume labels on the substitute PC's drives, checked with mtools.
#include <gtest/gtest.h>

#include "disk/transfer_area.h"
#include "disk/volume_label.h"
#include "disk_fixture.h"
#include "dos/data_segment.h"
#include "platform/pc/machine.h"

namespace {

constexpr uint16_t CALLER_DTA = 0x0200;  // a transfer area of the caller's, in the data segment

void boot_with(const std::string& image) {
    pc::MachineConfig config;
    if (!image.empty()) config.drives = {{'A', image}};
    pc::boot(config, nullptr);
}

TEST(ReadVolumeLabel, GivesTheLabelAsDosKeepsItAndPutsTheTransferAreaBack) {
    struct Case {
        const char* what;
        bool mapped;
        std::string label;  // made with mlabel
        bool found;
        std::string read;
    } cases[] = {
        {"a label with a blank inside", true, "MY DISK", true, "MY DISK    "},
        {"an eleven-character label", true, "ABCDEFGHIJK", true, "ABCDEFGHIJK"},
        {"no label", true, "", false, ""},
        {"no disk in the drive", false, "", false, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("a.img");
        make_image(image, {c.label, {{"A.TXT", 1, ""}}});
        boot_with(c.mapped ? image : "");
        set_transfer_area(data_segment(), CALLER_DTA);
        char target[12] = "unchanged!";
        EXPECT_EQ(read_volume_label(0, target), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(std::string(target), c.read) << c.what;
        }
        uint16_t segment = 0, offset = 0;
        get_transfer_area(&segment, &offset);
        EXPECT_EQ(segment, data_segment()) << c.what;
        EXPECT_EQ(offset, CALLER_DTA) << c.what;
    }
}

TEST(WriteVolumeLabel, CreatesTheUpperCasedLabelInTheRoot) {
    struct Case {
        std::string before;  // the label already on the disk
        const char* dotted;
        bool written;
        std::string label;  // as mlabel reads it afterwards
    } cases[] = {
        {"", "ABCDEFGH.IJK", true, "ABCDEFGHIJK"},
        {"", "abc", true, "ABC"},
        {"", "data.1", true, "DATA    1"},  // a short name part is padded to 8, as DOS keeps 8.3 names
        {"OLD", "NEW", false, "OLD"},       // DOS refuses a second label
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("a.img");
        make_image(image, {c.before, {{"A.TXT", 1, ""}}});
        boot_with(image);
        EXPECT_EQ(write_volume_label(0, c.dotted), c.written) << c.dotted;
        EXPECT_EQ(image_label(image), c.label) << c.dotted;
        EXPECT_TRUE(fsck_clean(image)) << c.dotted;
        char target[12];
        ASSERT_TRUE(read_volume_label(0, target)) << c.dotted;
        EXPECT_EQ(std::string(target, c.label.size()), c.label) << c.dotted;
    }
}

}  // namespace
