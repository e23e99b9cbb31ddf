// Writes through a drive: a read-only medium (a container, a packed image) refuses them as a
// write-protected disk does, so F1 and F4 say so and the file is untouched; a partition of a raw
// image is written in place, inside that partition only.
#include <gtest/gtest.h>

#include <functional>

#include "disk_fixture.h"
#include "dos_driver.h"
#include "media_fixture.h"

namespace {

using namespace media_test;

const std::vector<std::string> WRITE_ERROR = {"DOS Write Error.  Check write", "Protect tab"};

struct ReadOnlyCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // an unlabelled medium
};

std::string unlabelled(const TempDir& d) { return raw_floppy(d, "blank.img", ""); }

const ReadOnlyCase READ_ONLY[] = {
    {"ImageDisk", [](const TempDir& d) { return container(d, unlabelled(d), "imd"); }},
    {"TeleDisk", [](const TempDir& d) { return container(d, unlabelled(d), "tele"); }},
    {"gzip", [](const TempDir& d) { return gzipped(d, unlabelled(d)); }},
    {"ZIP", [](const TempDir& d) { return zipped(d, "blank.zip", {unlabelled(d)}); }},
};

class ReadOnlyMedia : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyMedia, LabelCreateFailsAsOnAWriteProtectedDisk) {
    TempDir dir;
    std::string path = GetParam().make(dir);
    std::string before = file_bytes(path);
    drives_test::boot_machine({{'A', path}});
    drives_test::DosResult r = drives_test::create("A:FRESH");
    EXPECT_TRUE(r.carry);
    ASSERT_FALSE(drives_test::critical_calls().empty());
    EXPECT_EQ(drives_test::critical_calls()[0].di, 0x00) << "write protect";
    EXPECT_EQ(drives_test::critical_calls()[0].ah & 1, 1) << "raised as a write";
    EXPECT_EQ(file_bytes(path), before);
}

TEST_P(ReadOnlyMedia, F1AndF4SayCheckTheWriteProtectTab) {
    for (const char* keys : {R"(F1 "fresh" Enter Enter F10)", R"(F4 "fresh" Enter Enter F10)"}) {
        TempDir dir;
        make_catalog(dir.at("dsklog.dbf"));
        std::string path = GetParam().make(dir);
        std::string before = file_bytes(path);
        pc::HeadlessResult result = run_dsklog(dir, keys, path);
        ASSERT_EQ(result.error, "") << keys;
        EXPECT_EQ(message_boxes(result), std::vector<std::vector<std::string>>{WRITE_ERROR}) << keys;
        EXPECT_EQ(file_bytes(path), before) << keys;
        EXPECT_EQ(read_catalog(dir.at("dsklog.dbf")).size(), 0u) << keys;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadOnlyMedia, ::testing::ValuesIn(READ_ONLY),
                         [](const auto& info) { return std::string(info.param.name); });

// F4 on partition 2 labels that partition's volume, as mtools reads it at its offset, and leaves
// partition 1 and the table as they were.
TEST(PartitionWrites, F4LabelsTheChosenPartitionOnly) {
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"));
    std::string image = partitioned(dir, Table::mbr);
    must("mlabel -c -i " + image + "@@" + std::to_string(SECOND_PARTITION_OFFSET) + " ::");  // no label
    std::vector<uint8_t> before = read_bytes(image);
    pc::HeadlessResult result = run_dsklog(dir, R"(F4 "second" Enter F10)", image + "@2");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(message_boxes(result), std::vector<std::vector<std::string>>{});
    auto label_at = [&](uint64_t offset) { return must("mlabel -s -i " + image + "@@" + std::to_string(offset) + " ::"); };
    EXPECT_NE(label_at(SECOND_PARTITION_OFFSET).find("SECOND"), std::string::npos);
    EXPECT_NE(label_at(FIRST_PARTITION_OFFSET).find("PARTONE"), std::string::npos);
    std::vector<uint8_t> after = read_bytes(image);
    ASSERT_EQ(after.size(), before.size());
    for (uint64_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            EXPECT_GE(i, SECOND_PARTITION_OFFSET) << "a byte before partition 2 changed";
            break;
        }
    std::string second = dir.at("second.img");
    must("dd if=" + image + " of=" + second + " bs=512 skip=10240 count=2048 status=none");
    EXPECT_TRUE(fsck_clean(second));
}

}  // namespace
