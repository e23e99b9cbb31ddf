// Images shorter than their volume (a dump cut short, a boot sector that claims more sectors than
// the file holds): what is there is read, as mtools reads it, and a read past the end fails that
// one request as "sector not found". The drive notes that the image was short.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos_driver.h"
#include "platform/pc/machine.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

// The root as mdir lists it: short names as NAME.EXT, in directory order.
std::vector<std::string> mdir_names(const std::string& image) {
    std::string out = must("MTOOLS_SKIP_CHECK=1 mdir -a -b -i " + image + " ::");
    std::vector<std::string> names;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.substr(at, end - at);
        names.push_back(line.substr(line.rfind('/') + 1));
    }
    return names;
}

uint64_t word_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Byte offset of the first sector after the FATs: the fixed root, or cluster 2 on FAT32.
uint64_t after_fats(const std::string& image) {
    std::vector<uint8_t> b = read_bytes(image);
    uint64_t fat_sectors = word_at(b, 22) != 0 ? word_at(b, 22) : word_at(b, 36) | word_at(b, 38) << 16;
    return (word_at(b, 14) + b[16] * fat_sectors) * word_at(b, 11);
}

using Damage = std::function<void(const std::string& image)>;

Damage cut_to(std::function<uint64_t(const std::string& image)> size) {
    return [=](const std::string& image) { std::filesystem::resize_file(image, size(image)); };
}

struct Case {
    const char* what;
    const char* options;  // mkfs.fat
    int kilobytes;
    Damage damage;
};

TEST(ShortImage, TheRootIsReadAsMtoolsReadsIt) {
    const Case cases[] = {
        {"one byte short", "", 1440, cut_to([](const std::string& i) { return std::filesystem::file_size(i) - 1; })},
        {"cut after the root", "", 1440, cut_to([](const std::string& i) { return after_fats(i) + 224 * 32; })},
        {"cut to 100 KiB", "", 1440, cut_to([](const std::string&) { return 100 * 1024; })},
        {"more sectors in the boot sector than in the image", "", 1440,
         [](const std::string& i) { patch(i, 19, {0xA0, 0x0F}); }},
        {"FAT32 cut after the root's only cluster", "-F 32 -s 1", 34000,
         cut_to([](const std::string& i) { return after_fats(i) + 512; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string image = dir.at("s.img");
        make_image(image, std::string(c.options) + " -n SHORTDUMP", c.kilobytes);
        add_files(image, 12);
        boot_machine({{'A', image}});
        std::vector<std::string> whole = names_of(find_all("a:*.*", 0x16));
        ASSERT_EQ(whole, mdir_names(image));
        ASSERT_EQ(whole.size(), 12u);
        EXPECT_FALSE(pc::drive_notes(0).short_image);

        c.damage(image);
        EXPECT_EQ(mdir_names(image), whole);
        boot_machine({{'A', image}});
        DosResult last{};
        EXPECT_EQ(names_of(find_all("a:*.*", 0x16, &last)), whole);
        EXPECT_EQ(last.ax, 0x12);
        std::string label;
        EXPECT_EQ(search_label(1, &label), 0x00);
        EXPECT_EQ(label, "SHORTDUMP  ");
        EXPECT_TRUE(critical_calls().empty());
        EXPECT_TRUE(pc::drive_notes(0).short_image);
    }
}

TEST(ShortImage, AReadPastTheEndIsASectorNotFound) {
    // A root of 41 entries over three sectors, the image cut after the first: its label and first
    // 15 files are read, then the search fails on the missing sector, and so does a label write.
    TempDir dir;
    std::string image = dir.at("s.img"), unlabelled = dir.at("u.img");
    for (const std::string& i : {image, unlabelled}) {
        make_image(i, i == image ? "-n CUTROOT" : "", 1440);
        add_files(i, 40);
    }
    std::vector<std::string> whole = mdir_names(image);
    std::filesystem::resize_file(image, after_fats(image) + 512);
    std::filesystem::resize_file(unlabelled, after_fats(unlabelled) + 1024);
    boot_machine({{'A', image}, {'B', unlabelled}});

    DosResult last{};
    EXPECT_EQ(names_of(find_all("a:*.*", 0x16, &last)), std::vector<std::string>(whole.begin(), whole.begin() + 15));
    EXPECT_TRUE(last.carry);
    EXPECT_EQ(last.ax, 0x1B);
    std::string label;
    EXPECT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "CUTROOT    ");
    EXPECT_EQ(search_label(2), 0xFF);  // no label in what is there, and the rest is missing
    DosResult r = create("B:\\NEWLABEL");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x1B);
    ASSERT_EQ(critical_calls().size(), 3u);
    for (const CriticalCall& call : critical_calls()) EXPECT_EQ(call.di, 0x08);
    EXPECT_TRUE(pc::drive_notes(0).short_image);
    EXPECT_TRUE(pc::drive_notes(1).short_image);
}

}  // namespace
