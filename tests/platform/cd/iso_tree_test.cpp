// The CD-ROM reader's whole-tree walk on images mastered by xorriso and genisoimage, compared with
// what isoinfo lists of the same image: every record (path, first block, size, directory flag,
// date), the Joliet names, each file's content as the host file holds it, and the volume's facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "cd_fixture.h"
#include "platform/cd/iso_facts.h"
#include "platform/fat/dos_names.h"
#include "files.h"
#include "shell.h"

namespace {

using namespace cd_test;
using namespace pc;

struct Kind {
    const char* name;
    const char* tool;
    const char* options;
    bool joliet;
    bool level_1;  // every recorded name is already 8.3
};

const Kind KINDS[] = {
    {"xorriso, Joliet", "xorriso -as mkisofs", "-J", true, true},
    {"xorriso, no Joliet", "xorriso -as mkisofs", "", false, true},
    {"xorriso, level 3, lower case, Joliet", "xorriso -as mkisofs", "-iso-level 3 -allow-lowercase -J", true, false},
    {"genisoimage, Joliet, a hidden file", "genisoimage", "-J -hidden HIDDEN.TXT", true, true},
};

std::string dos_path(std::string iso_path) {
    for (char& c : iso_path)
        if (c == '/') c = '\\';
    return iso_path;
}

// A date DOS can hold: isoinfo's day, or 1 January 1980 for one before.
std::tuple<int, int, int> dos_day(const Listed& l) {
    if (l.year < 1980) return {1980, 1, 1};
    return {l.year, l.month, l.day};
}
std::tuple<int, int, int> day_of(uint16_t date) { return {1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F}; }

// Each entry's path of long names ("/Sub Dir/deeper/z.bin"), from its parents'; an entry without
// a long name is its 8.3 name.
std::vector<std::string> long_paths(const fat::Tree& tree) {
    std::map<std::string, std::string> by_path;
    std::vector<std::string> out;
    for (const fat::TreeEntry& e : tree.entries) {
        std::string parent = e.path.substr(0, e.path.rfind('\\'));
        std::string name = e.long_name.empty() ? e.path.substr(parent.size() + 1) : e.long_name;
        std::string path = (parent.empty() ? std::string() : by_path[parent]) + "/" + name;
        by_path[e.path] = path;
        out.push_back(path);
    }
    return out;
}

uint64_t isoinfo_volume_blocks(const std::string& image) {
    std::string info = must("isoinfo -d -i " + shell_quoted(image));
    size_t at = info.find("Volume size is: ");
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? 0 : std::stoull(info.substr(at + 16));
}

TEST(IsoTree, EveryKindOfImageWalksAsIsoinfoListsIt) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        std::string iso = dir.at("cd.iso");
        master(kind.tool, kind.options, "TREE", dir.at("src"), iso);
        Image image;
        load(iso, image);
        std::vector<std::string> contents;
        fat::Tree tree = walk(image, &contents);
        EXPECT_TRUE(tree.warnings.empty()) << tree.warnings.front();

        std::vector<Listed> listed = isoinfo_listing(iso, false);
        using Record = std::tuple<uint32_t, uint64_t, bool, std::tuple<int, int, int>>;
        std::multiset<Record> theirs, ours;
        for (const Listed& l : listed) theirs.insert({l.extent, l.directory ? 0 : l.size, l.directory, dos_day(l)});
        for (const fat::TreeEntry& e : tree.entries) {
            bool directory = (e.attributes & fat::ATTR_DIRECTORY) != 0;
            ours.insert({e.first_cluster, e.size, directory, day_of(e.date)});
            EXPECT_TRUE(e.attributes & fat::ATTR_READ_ONLY) << e.path;
            EXPECT_TRUE(directory || (e.whole && !e.damaged)) << e.path;
        }
        EXPECT_EQ(ours, theirs);
        if (kind.level_1) {
            std::set<std::string> their_paths, our_paths;
            for (const Listed& l : listed) their_paths.insert(dos_path(l.path));
            for (const fat::TreeEntry& e : tree.entries) our_paths.insert(e.path);
            EXPECT_EQ(our_paths, their_paths);
        }

        std::vector<std::string> paths = long_paths(tree);
        if (kind.joliet) {
            std::set<std::pair<std::string, uint64_t>> their_names, our_names;
            for (const Listed& l : isoinfo_listing(iso, true)) their_names.insert({l.path, l.directory ? 0 : l.size});
            for (size_t i = 0; i < tree.entries.size(); ++i) our_names.insert({paths[i], tree.entries[i].size});
            EXPECT_EQ(our_names, their_names);
            for (const HostFile& f : host_files()) {
                auto found = std::find(paths.begin(), paths.end(), "/" + f.path);
                ASSERT_NE(found, paths.end()) << f.path;
                size_t i = static_cast<size_t>(found - paths.begin());
                EXPECT_EQ(i < contents.size() ? contents[i] : std::string(), f.bytes) << f.path;
            }
        } else {
            for (const fat::TreeEntry& e : tree.entries) EXPECT_EQ(e.long_name, "") << e.path;
        }

        cd::DiskFacts facts = cd::disk_facts(image.volume);
        EXPECT_STREQ(facts.kind, kind.joliet ? "ISO9660+Joliet" : "ISO9660");
        EXPECT_EQ(facts.bytes_per_sector, 2048u);
        EXPECT_EQ(facts.capacity, isoinfo_volume_blocks(iso) * 2048);
    }
}

// Deeper than the walker enters: the directory past the limit is listed, not entered, and the
// walk says so as the FAT walker does.
TEST(IsoTree, NestingPastTheLimitIsCutWithAWarning) {
    TempDir dir;
    std::string path = dir.at("src");
    for (uint32_t level = 0; level <= fat::MAX_TREE_DEPTH + 1; ++level) path += "/D" + std::to_string(level);
    must("mkdir -p " + shell_quoted(path));
    write_file(path + "/DEEP.TXT", "deep");
    master("xorriso -as mkisofs", "-J", "DEEP", dir.at("src"), dir.at("deep.iso"));
    Image image;
    load(dir.at("deep.iso"), image);
    fat::Tree tree = walk(image);
    ASSERT_EQ(tree.warnings.size(), 1u);
    EXPECT_NE(tree.warnings[0].find(": not entered: nesting deeper than 32 levels is cut"), std::string::npos);
    EXPECT_EQ(tree.entries.size(), fat::MAX_TREE_DEPTH + 1);
    const std::string& last = tree.entries.back().path;
    EXPECT_EQ(last.substr(last.rfind('\\') + 1), "D" + std::to_string(fat::MAX_TREE_DEPTH));
}

}  // namespace

namespace {

// A volume no mastering tool here writes small: a file recorded in two extents (the multi-extent
// bit on its first record) beside an associated file of the same name, as ISO level 3 records
// a file of 4 GiB or more. Blocks: 16 the primary descriptor, 17 the terminator, 18 the root, 19
// and 21 the file's two sections, 20 the associated file's data.
struct RecordSpec {
    std::string name;
    uint32_t block, size;
    uint8_t flags;
};

void put_record(std::vector<uint8_t>& image, uint64_t& at, const RecordSpec& r) {
    size_t name_length = r.name.size();
    uint8_t length = static_cast<uint8_t>(33 + name_length + (name_length % 2 == 0));
    image[at] = length;
    put_both_endian(image, at + 2, r.block);
    put_both_endian(image, at + 10, r.size);
    const uint8_t date[7] = {101, 3, 4, 14, 37, 8, 0};
    std::memcpy(&image[at + 18], date, sizeof date);
    image[at + 25] = r.flags;
    put_both_endian_16(image, at + 28, 1);
    image[at + 32] = static_cast<uint8_t>(name_length);
    std::memcpy(&image[at + 33], r.name.data(), name_length);
    at += length;
}

TEST(IsoTree, AFileInTwoExtentsIsOneEntryWithItsSectionsInOrder) {
    constexpr uint32_t BLOCKS = 22, B = cd::BLOCK_SIZE;
    Image image;
    image.bytes.assign(BLOCKS * B, 0);
    auto& b = image.bytes;
    uint64_t pvd = 16 * B;
    b[pvd] = 1;
    std::memcpy(&b[pvd + 1], "CD001", 5);
    b[pvd + 6] = 1;
    std::memset(&b[pvd + 40], ' ', 32);
    std::memcpy(&b[pvd + 40], "MULTI", 5);
    put_both_endian(b, pvd + 80, BLOCKS);
    put_both_endian_16(b, pvd + 128, B);
    uint64_t root = pvd + 156;
    const std::string self(1, '\0'), parent(1, '\1');
    put_record(b, root, {self, 18, B, 2});
    b[17 * B] = 255;
    std::memcpy(&b[17 * B + 1], "CD001", 5);
    uint64_t at = 18 * B;
    put_record(b, at, {self, 18, B, 2});
    put_record(b, at, {parent, 18, B, 2});
    put_record(b, at, {"BIG.BIN;1", 20, 7, 0x04 | 0x80});  // the associated file, in two sections too
    put_record(b, at, {"BIG.BIN;1", 20, 3, 0x04});
    put_record(b, at, {"BIG.BIN;1", 19, B, 0x80});
    put_record(b, at, {"BIG.BIN;1", 21, 100, 0});
    for (uint32_t i = 0; i < B; ++i) b[19 * B + i] = static_cast<uint8_t>(i);
    std::memset(&b[20 * B], 'x', B);
    for (uint32_t i = 0; i < 100; ++i) b[21 * B + i] = static_cast<uint8_t>(200 - i);
    ASSERT_EQ(cd::mount(image.source(), image.volume), fat::Status::ok);

    std::vector<std::string> contents;
    fat::Tree tree = walk(image, &contents);
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(tree.entries[0].path, "\\BIG.BIN");
    EXPECT_EQ(tree.entries[0].size, B + 100);
    EXPECT_TRUE(tree.entries[0].whole);
    std::string expected(b.begin() + 19 * B, b.begin() + 20 * B);
    expected.append(b.begin() + 21 * B, b.begin() + 21 * B + 100);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_TRUE(contents[0] == expected);
}

}  // namespace
