// The root of a CD-ROM as DOS programs were shown it: the volume label first, then 8.3 names
// (kept when they are 8.3 already, numbered in directory order otherwise), read-only, hidden as
// recorded, DOS dates (1975 clamped to 1980), sizes; on images mastered by xorriso and genisoimage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cd_fixture.h"
#include "platform/cd/dos_entries.h"

namespace {

using namespace cd_test;
using namespace pc;

struct Shown {
    uint8_t attributes;
    uint32_t size;
    uint16_t date, time;
};

// Decodes the raw directory entries into a map by dotted 8.3 name and hands the label back apart,
// so the map's size counts files and directories only. The label is the full 11-byte name field,
// without a dot and untrimmed; it stays empty when there is none.
std::map<std::string, Shown> shown_root(const Image& image, std::string& label) {
    std::vector<cd::DosEntry> entries;
    EXPECT_EQ(cd::root_entries(image.volume, entries), fat::Status::ok);
    std::map<std::string, Shown> out;
    label.clear();
    for (const cd::DosEntry& e : entries) {
        namespace d = fat::dir_entry;
        auto attributes = static_cast<uint8_t>(get(e.data(), d::ATTRIBUTE));
        if (attributes & fat::ATTR_VOLUME) {
            EXPECT_TRUE(out.empty()) << "the label comes first";
            label.assign(reinterpret_cast<const char*>(e.data()), fat::NAME_LENGTH);
            continue;
        }
        char name[fat::DOTTED_LENGTH];
        fat::dotted_name(e.data(), name);
        // emplace refuses a name already in the map, which is how two records given the same short
        // name are caught.
        EXPECT_TRUE(out.emplace(name, Shown{attributes, get(e.data(), d::SIZE), static_cast<uint16_t>(get(e.data(), d::DATE)),
                                            static_cast<uint16_t>(get(e.data(), d::TIME))})
                        .second)
            << name << " is given twice";
    }
    return out;
}

// Seven bits of years since 1980, four of month, five of day: 2001-03-04 is 21 << 9 | 3 << 5 | 4 =
// 0x2A64. The year must be 1980 to 2107.
constexpr uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are held in steps of two, so an odd one is lost: 14:37:08 and 14:37:09 both give 0x74A4.
constexpr uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

constexpr uint8_t RO = fat::ATTR_READ_ONLY, HIDDEN = fat::ATTR_HIDDEN, DIR = fat::ATTR_DIRECTORY;

TEST(CdDosEntries, LongAndLowerCaseNamesGetNumberedShortNamesInDirectoryOrder) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    // Level 3 with lower case allowed records long and mixed-case names in the primary tree, so
    // the short names have to be made by the reader and not by the mastering tool.
    master("xorriso -as mkisofs", "-iso-level 3 -allow-lowercase -J", "level three volume", dir.at("src"), dir.at("l3.iso"));
    Image image;
    load(dir.at("l3.iso"), image);
    std::string label;
    std::map<std::string, Shown> root = shown_root(image, label);
    // The volume identifier in capitals, cut to the 11 characters a DOS label holds.
    EXPECT_EQ(label, "LEVEL THREE");
    // As isoinfo lists the records, in their order: the kept names first, then the numbered ones.
    const std::map<std::string, std::string> recorded_as = {
        {"A_long_file_name.text", "A_LONG~1.TEX"}, {"EMPTY.DAT", "EMPTY.DAT"},
        {"HIDDEN.TXT", "HIDDEN.TXT"},              {"OLD.TXT", "OLD.TXT"},
        {"README.TXT", "README.TXT"},              {"Sub_Dir", "SUB_DIR"},
        {"longname_one.txt", "LONGNA~1.TXT"},      {"longname_two.txt", "LONGNA~2.TXT"},
        {"readme.txt", "README~1.TXT"},
    };
    std::vector<Listed> listed = isoinfo_listing(dir.at("l3.iso"), false);
    size_t in_root = 0;
    for (const Listed& l : listed) {
        // A second slash means the record lies below the root.
        if (l.path.find('/', 1) != std::string::npos) continue;
        ++in_root;
        auto expected = recorded_as.find(l.path.substr(1));
        ASSERT_NE(expected, recorded_as.end()) << l.path;
        auto shown = root.find(expected->second);
        ASSERT_NE(shown, root.end()) << expected->second;
        // isoinfo gives a directory the byte size of its extent, while DOS entries show 0.
        EXPECT_EQ(shown->second.size, l.directory ? 0 : l.size) << l.path;
    }
    // Each listed record was found in the map, so equal counts prove that the reader shows nothing
    // more.
    EXPECT_EQ(root.size(), in_root);
    EXPECT_EQ(root.size(), recorded_as.size());
}

TEST(CdDosEntries, AttributesDatesAndSizesAsRecorded) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    master("genisoimage", "-J -hidden HIDDEN.TXT", "a volume identifier of 32 bytes", dir.at("src"), dir.at("g.iso"));
    Image image;
    load(dir.at("g.iso"), image);
    std::string label;
    std::map<std::string, Shown> root = shown_root(image, label);
    EXPECT_EQ(label, "A VOLUME ID");
    struct Case {
        const char* name;
        uint8_t attributes;
        uint32_t size;
        uint16_t date, time;
    };
    const Case cases[] = {
        {"HIDDEN.TXT", RO | HIDDEN, 6, dos_date(2001, 3, 4), dos_time(14, 37, 8)},
        {"EMPTY.DAT", RO, 0, dos_date(2001, 3, 4), dos_time(14, 37, 8)},
        {"OLD.TXT", RO, 9, dos_date(1980, 1, 1), 0},  // 1975: before any date DOS holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before root[c.name], which would insert a blank entry for a missing name and
        // compare against that.
        ASSERT_TRUE(root.count(c.name));
        const Shown& s = root[c.name];
        EXPECT_EQ(s.attributes, c.attributes);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.date, c.date);
        EXPECT_EQ(s.time, c.time);
    }
    // The subdirectory (its recorded name cut to 8 characters by genisoimage) is read-only too.
    auto sub = std::find_if(root.begin(), root.end(), [](auto& e) { return e.second.attributes & DIR; });
    // Sought by attribute because its short name depends on the tool; the tree has just one
    // directory in the root.
    ASSERT_NE(sub, root.end());
    EXPECT_EQ(sub->second.attributes, RO | DIR);
    EXPECT_EQ(sub->second.size, 0u);
}

// A date that is 2108 or later is DOS's last second; one whose month is 0 names no day.
TEST(CdDosEntries, RecordingDatesOutsideDosRange) {
    struct Case {
        uint8_t date[7];
        uint16_t dos_date, dos_time;
    };
    // The bytes are years since 1900, month, day, hour, minute, second and the offset from GMT,
    // which is 0 throughout. Year 208 is 2108, or 128 years after 1980, one more than seven bits
    // hold. Month 13 clears both date and time, while hour 24 clears the time and leaves the date.
    const Case cases[] = {
        {{101, 3, 4, 14, 37, 9, 0}, dos_date(2001, 3, 4), dos_time(14, 37, 8)},
        {{79, 12, 31, 23, 59, 59, 0}, dos_date(1980, 1, 1), 0},
        {{208, 1, 1, 0, 0, 0, 0}, dos_date(2107, 12, 31), dos_time(23, 59, 58)},
        {{0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {{101, 13, 4, 1, 2, 3, 0}, 0, 0},
        {{101, 3, 4, 24, 0, 0, 0}, dos_date(2001, 3, 4), 0},
    };
    for (const Case& c : cases) {
        // Both start at 1 because 0 is an expected result: a call that left them unset would
        // otherwise pass those cases.
        uint16_t date = 1, time = 1;
        cd::dos_date_time(c.date, date, time);
        EXPECT_EQ(date, c.dos_date) << int(c.date[0]) << "-" << int(c.date[1]);
        EXPECT_EQ(time, c.dos_time) << int(c.date[0]) << "-" << int(c.date[1]);
    }
}

}  // namespace
