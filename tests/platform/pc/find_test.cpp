// Find first and next (4Eh, 4Fh) on FAT images, as the disk scan makes them.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <sstream>

#include "dos_driver.h"
#include "platform/pc/memory.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

// On disk a first byte of E5h marks a deleted entry, so FAT stores such a name with 05h instead.
// The find must give E5h back.
const std::string ESCAPED = "\xE5SCAPE.DAT";

struct Listed {
    std::string name;
    uint8_t attribute;
};

// Keeps only name and attribute, so that the mask test need not state sizes and dates.
std::vector<Listed> listed(const std::vector<Entry>& entries) {
    std::vector<Listed> out;
    for (const Entry& e : entries) out.push_back({e.name, e.attribute});
    return out;
}

std::string show(const std::vector<Listed>& list) {
    std::ostringstream out;
    for (const Listed& l : list) out << l.name << "/" << std::hex << int(l.attribute) << " ";
    return out.str();
}

// Order counts: the same entries in another sequence are not the same list.
bool same(const std::vector<Listed>& a, const std::vector<Listed>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].attribute != b[i].attribute) return false;
    return true;
}

// What `mdir -a` lists: each entry's short name as NAME.EXT, its size and its date and time.
struct MdirLine {
    std::string name;
    uint32_t size;  // 0 for <DIR>
    int year, month, day, hour, minute;
};

std::vector<MdirLine> mdir_listing(const std::string& image) {
    std::string out = must("LC_ALL=C.UTF-8 mdir -a -i " + image + " ::");  // its date format follows the locale
    // The listing is UTF-8, where this character takes two bytes. Putting one byte in its place
    // also brings the later columns back to the fixed positions used below. The replacement cannot
    // form the searched pair again, so the loop ends.
    for (size_t at; (at = out.find("\xCF\x83")) != std::string::npos;) out.replace(at, 2, "\xE5");  // code page 437's E5h
    // A text of blanks alone becomes empty: find_last_not_of gives npos, and npos + 1 is 0. That
    // is how a missing extension is recognised.
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    std::vector<MdirLine> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        // NAME     EXT   SIZE-or-<DIR> YYYY-MM-DD HH:MM [long name]
        char size[16];
        MdirLine l{};
        // The length test comes first, so that offset 12 lies within the text. Headings and totals
        // drop out because they do not give all six fields, and %15s leaves room for the
        // terminating zero in `size`.
        if (text.size() < 13 || text[8] != ' ' ||
            std::sscanf(text.c_str() + 12, "%15s %d-%d-%d %d:%d", size, &l.year, &l.month, &l.day, &l.hour, &l.minute) != 6)
            continue;
        std::string name = trim(text.substr(0, 8)), ext = trim(text.substr(9, 3));
        l.name = ext.empty() ? name : name + "." + ext;
        l.size = std::string(size) == "<DIR>" ? 0u : static_cast<uint32_t>(std::stoul(size));
        lines.push_back(l);
    }
    return lines;
}

// Compares by position, so the order must agree too. Seconds are left out because the listing has
// none.
void expect_same_as_mdir(const std::vector<Entry>& found, const std::string& image) {
    std::vector<MdirLine> mdir = mdir_listing(image);
    // Ends this helper on a difference in length, before the loop could index past the shorter
    // list.
    ASSERT_EQ(found.size(), mdir.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const Entry& e = found[i];
        const MdirLine& m = mdir[i];
        EXPECT_EQ(e.name, m.name);
        EXPECT_EQ(e.size, m.size) << m.name;
        // A DOS date holds the years since 1980 in its top seven bits, then four bits of month and
        // five of day. The time holds hour, minute and halved seconds as 5, 6 and 5 bits.
        EXPECT_EQ((e.date >> 9) + 1980, m.year) << m.name;
        EXPECT_EQ((e.date >> 5) & 15, m.month) << m.name;
        EXPECT_EQ(e.date & 31, m.day) << m.name;
        EXPECT_EQ(e.time >> 11, m.hour) << m.name;
        EXPECT_EQ((e.time >> 5) & 63, m.minute) << m.name;
    }
}

class MixedImage : public ::testing::Test {
protected:
    void SetUp() override {
        make_mixed_image(image);
        boot_machine({{'A', image}});
    }
    TempDir dir;
    // Must stay below `dir`: members are initialised in order of declaration, and this path is
    // taken from it.
    std::string image = dir.at("mixed.img");
};

TEST_F(MixedImage, EachMaskGivesTheEntriesDosGives) {
    const Listed label{"MIXED", 0x08}, normal{"NORMAL.TXT", 0x20}, read_only{"READONLY.TXT", 0x21},
        hidden{"HIDDEN.SYS", 0x22}, system{"SYSTEM.BIN", 0x24}, no_archive{"NOARCH", 0x00},
        long_name{"ALONGF~1.TEX", 0x20}, escaped{ESCAPED, 0x20}, subdir{"SUBDIR", 0x10};
    // The mask adds to the ordinary files and does not filter them. An entry is left out when it
    // has a hidden (02h), system (04h), label (08h) or directory (10h) bit that the mask lacks.
    // With mask 02h, HIDDEN.SYS (22h) is found and SYSTEM.BIN (24h) is not. Read-only and archive
    // bits do not count, so 21h lists the same as 00h.
    struct Case {
        uint16_t mask;
        std::vector<Listed> expected;
    } cases[] = {
        {0x00, {normal, read_only, no_archive, long_name, escaped}},
        {0x21, {normal, read_only, no_archive, long_name, escaped}},
        {0x02, {normal, read_only, hidden, no_archive, long_name, escaped}},
        {0x04, {normal, read_only, system, no_archive, long_name, escaped}},
        {0x10, {normal, read_only, no_archive, long_name, escaped, subdir}},
        {0x16, {normal, read_only, hidden, system, no_archive, long_name, escaped, subdir}},
        {0x08, {label, normal, read_only, no_archive, long_name, escaped}},
        {0x3F, {label, normal, read_only, hidden, system, no_archive, long_name, escaped, subdir}},
    };
    for (const Case& c : cases) {
        DosResult last{};
        std::vector<Listed> got = listed(find_all("a:*.*", c.mask, &last));
        EXPECT_TRUE(same(got, c.expected)) << "mask " << std::hex << c.mask << ": " << show(got);
        EXPECT_TRUE(last.carry);
        // 12h means no more files: the normal end of a scan, not a disk error.
        EXPECT_EQ(last.ax, 0x12);
    }
}

TEST_F(MixedImage, TheScanMaskListsWhatMdirListsWithItsSizesDatesAndTimes) {
    std::vector<Entry> found = find_all("a:*.*", 0x16);
    expect_same_as_mdir(found, image);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].time, (14 << 11) | (37 << 5) | 4);  // 14:37:08, seconds halved
    EXPECT_EQ(found[0].date, ((2001 - 1980) << 9) | (3 << 5) | 4);
}

TEST_F(MixedImage, PatternsMatchOverTheElevenCharacters) {
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"A:\\*.*", {"NORMAL.TXT", "READONLY.TXT", "HIDDEN.SYS", "SYSTEM.BIN", "NOARCH", "ALONGF~1.TEX", ESCAPED, "SUBDIR"}},
        {"a:*.txt", {"NORMAL.TXT", "READONLY.TXT"}},
        {"a:*", {"NOARCH", "SUBDIR"}},
        {"a:S*.*", {"SYSTEM.BIN", "SUBDIR"}},
        {"a:?????M.*", {"SYSTEM.BIN"}},
        {"a:\xE5*.*", {ESCAPED}},
        {"a:alongf~1.tex", {"ALONGF~1.TEX"}},
        {"a:GONE.TXT", {}},
        {"a:NOARCH.", {"NOARCH"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const Entry& e : find_all(c.pattern, 0x16)) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST_F(MixedImage, FindNextCarriesOnFromTheSearchAreaAlone) {
    set_dta(SEARCH_AREA);
    ASSERT_FALSE(find_first("a:*.*", 0x16).carry);
    EXPECT_EQ(found_entry().name, "NORMAL.TXT");
    // Another search in another area, then the first area moved elsewhere: its bytes are the search.
    constexpr uint16_t OTHER = 0x0800, MOVED = 0x0900;
    set_dta(OTHER);
    ASSERT_FALSE(find_first("a:S*.*", 0x16).carry);
    // 43 bytes are the whole search area, including the part that DOS keeps for itself. If the
    // machine held the position elsewhere, the copy could not continue the first search after the
    // second one.
    std::memcpy(pc::far_pointer(pc::DATA_SEGMENT, MOVED, 43), pc::far_pointer(pc::DATA_SEGMENT, SEARCH_AREA, 43), 43);
    set_dta(MOVED);
    ASSERT_FALSE(find_next().carry);
    // Read directly, since found_entry looks only at SEARCH_AREA. Thirteen bytes hold the longest
    // 8.3 name, its dot and the terminating zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(pc::far_pointer(pc::DATA_SEGMENT, MOVED + 0x1E, 13)), "READONLY.TXT");
    set_dta(OTHER);
    ASSERT_FALSE(find_next().carry);
    EXPECT_STREQ(reinterpret_cast<const char*>(pc::far_pointer(pc::DATA_SEGMENT, OTHER + 0x1E, 13)), "SUBDIR");
    DosResult r = find_next();
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x12);
    r = find_next();  // and it stays over
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x12);
}

TEST_F(MixedImage, RequestsThatFindNothingFailWithTheirCodes) {
    // Three kinds of failure are told apart: 12h for no match, also on the current drive and C:,
    // 03h for a path that is not a root pattern, and 0Fh for a drive letter that does not exist.
    struct Case {
        const char* pattern;
        uint16_t code;
    } cases[] = {
        {"*.*", 0x12}, {"c:*.*", 0x12}, {"C:\\*.*", 0x12}, {"a:NOSUCH.*", 0x12},
        {"a:\\SUBDIR\\*.*", 0x03}, {"a:", 0x03}, {"e:*.*", 0x0F}, {"z:*.*", 0x0F},
    };
    for (const Case& c : cases) {
        DosResult last{};
        EXPECT_TRUE(find_all(c.pattern, 0x16, &last).empty()) << c.pattern;
        EXPECT_TRUE(last.carry) << c.pattern;
        EXPECT_EQ(last.ax, c.code) << c.pattern;
        // find_all has already stopped at the failed find first. A find next after it must report
        // 12h whatever the first code was.
        DosResult next = find_next();
        EXPECT_TRUE(next.carry) << c.pattern;
        EXPECT_EQ(next.ax, 0x12) << c.pattern;
    }
    EXPECT_TRUE(critical_calls().empty());
}

TEST(FindOnOtherVolumes, Fat16AndFat32RootsListAsMdirDoes) {
    // The file counts make the FAT32 roots outgrow one cluster. A 512-byte cluster holds 16
    // entries of 32 bytes, so 40 files and a folder need three; with 4096-byte sectors 301 entries
    // also need three clusters of 128.
    struct Case {
        const char* options;
        int kilobytes;
        int files;
    } cases[] = {
        {"-F 16 -s 1", 4096, 12},
        {"-F 16 -s 2 -S 4096", 40000, 140},
        {"-F 32 -s 1", 34000, 40},  // a root of three clusters
        {"-F 32 -s 1 -S 4096", 270000, 300},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("v.img");
        make_image(image, c.options, c.kilobytes);
        add_files(image, c.files);
        must("mmd -i " + image + " ::DIR");
        boot_machine({{'D', image}});
        std::vector<Entry> found = find_all("d:*.*", 0x16);
        EXPECT_EQ(found.size(), static_cast<size_t>(c.files + 1)) << c.options;
        expect_same_as_mdir(found, image);
        for (const Entry& e : found) {
            if (e.name == "DIR") continue;
            // The number in the name gives the expected size and seconds. F12.DAT has 7 * 12 = 84
            // bytes and 10 + 12 = 22 seconds, stored as 11; this checks the seconds that the mdir
            // comparison leaves out.
            int i = std::stoi(e.name.substr(1));
            EXPECT_EQ(e.size, 7u * i) << e.name;
            EXPECT_EQ(e.time & 31, (10 + i % 40) / 2) << c.options << " " << e.name;
        }
    }
}

}  // namespace
