// The label search (11h with an extended FCB and the volume attribute): the root's label entry,
// whatever the boot sector's label field holds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dos_driver.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

// Offset 38 is the extended boot signature, 29h when a serial number and a label follow; zero
// there says the sector has no label field.
const std::vector<uint8_t> NO_EXTENDED_BPB = {0x00};

// Each row builds a fresh image, alters it if needed, boots it as drive A and compares the whole
// 11-character, blank-padded label. A row with a null label expects FFh, not found.
TEST(LabelSearch, FindsTheRootEntryWhateverTheBootSectorSays) {
    struct Case {
        const char* what;
        const char* options;
        std::function<void(const TempDir&, const std::string&)> prepare;
        const char* label;  // nullptr: none
    } cases[] = {
        {"mkfs label", "-n MIXED", nullptr, "MIXED      "},
        {"label with a blank", "", [](const TempDir&, const std::string& i) { must("mlabel -i " + i + " '::MY DISK'"); }, "MY DISK    "},
        {"no label", "", nullptr, nullptr},
        {"boot field different", "-n ROOTNAME",
         [](const TempDir&, const std::string& i) { patch(i, 43, {'B', 'O', 'O', 'T'}); }, "ROOTNAME   "},
        {"no extended BPB", "-n ROOTNAME", [](const TempDir&, const std::string& i) { patch(i, 38, NO_EXTENDED_BPB); },
         "ROOTNAME   "},
        {"boot field only, root entry deleted", "-n OLDNAME",
         [](const TempDir&, const std::string& i) { patch(i, entry_offset(i, "OLDNAME    "), {0xE5}); }, nullptr},
        {"label after files and a long name", "",
         [](const TempDir&, const std::string& i) {
             // Long-name entries carry attribute 0Fh, which includes the volume bit 08h. Placed
             // ahead of the label, they would be taken for it by a search that tested that bit
             // alone.
             add_file(i, "A long file name.text", 5);
             add_file(i, "X.TXT", 5);
             must("mlabel -i " + i + " ::LATER");
         },
         "LATER      "},
        {"long names only", "", [](const TempDir&, const std::string& i) { add_file(i, "A long file name.text", 5); },
         nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("l.img");
        make_image(image, c.options, 1440);
        // A row's nullptr makes an empty std::function, which tests false; calling it would throw.
        if (c.prepare) c.prepare(dir, image);
        boot_machine({{'A', image}});
        std::string label;
        uint8_t al = search_label(1, &label);
        if (c.label == nullptr) {
            EXPECT_EQ(al, 0xFF) << c.what;
        } else {
            EXPECT_EQ(al, 0x00) << c.what;
            EXPECT_EQ(label, c.label) << c.what;
        }
        // A missing label is an ordinary answer, not a disk error, so the critical error handler
        // must stay uncalled in both outcomes.
        EXPECT_TRUE(critical_calls().empty()) << c.what;
    }
}

TEST(LabelSearch, WritesAnExtendedFcbWithTheWholeEntry) {
    TempDir dir;
    std::string image = dir.at("l.img");
    make_image(image, "-n MIXED", 1440);
    boot_machine({{'B', image}});
    ASSERT_EQ(search_label(2), 0x00);
    std::vector<uint8_t> area = label_area();
    std::vector<uint8_t> head(area.begin(), area.begin() + 8);
    // The extended FCB's prefix: FFh as its mark, five reserved zeros, the volume attribute 08h,
    // then drive number 2 for B.
    EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0x08, 2}));
    std::vector<uint8_t> bytes = read_bytes(image);
    uint64_t at = entry_offset(image, "MIXED      ");
    // Comparing whole vectors also fixes the length: after the 8 bytes above come exactly the 32
    // of the directory entry.
    EXPECT_EQ(std::vector<uint8_t>(area.begin() + 8, area.end()),
              std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 32));
}

TEST(LabelSearch, EveryFatTypeAndTheDefaultDrive) {
    struct Case {
        const char* options;
        // With one sector per cluster the size must suit the FAT type: 4096 KiB is 8192 sectors,
        // over FAT16's minimum of 4085 clusters, and 34000 KiB is 68000, over FAT32's 65525.
        int kilobytes;
    } cases[] = {{"-F 16 -s 1 -n SIXTEEN", 4096}, {"-F 32 -s 1 -n THIRTYTWO", 34000}, {"-S 4096 -r 128 -n BIGSECTOR", 1440}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("l.img");
        make_image(image, c.options, c.kilobytes);
        boot_machine({{'D', image}});
        std::string label;
        EXPECT_EQ(search_label(4, &label), 0x00) << c.options;
        // The expected label is the last word of the options, so -n has to stay last; the label
        // read is cut at its first blank, which limits these names to single words.
        EXPECT_EQ(label.substr(0, label.find(' ')), std::string(c.options).substr(std::string(c.options).rfind(' ') + 1));
        EXPECT_EQ(search_label(0), 0xFF);  // the default drive is C, the working directory
    }
}

}  // namespace
