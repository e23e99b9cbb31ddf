// The tree walker on images made by mkfs.fat and `mcopy -s -m` of a small host tree: paths and
// long names as mdir lists them, content as the host files hold it; and on images with planted
// damage (a directory cycle, cross-linked and short chains, a chain that loops), each walked under
// an alarm so that a hang fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/fat/dos_names.h"
#include "platform/fat/tree.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;
using namespace pc;
using namespace pc::fat;

constexpr unsigned WALK_ALARM_SECONDS = 20;

// The mounted volume reads through a pointer to `bytes`, so the two are kept together and must not
// be moved or resized between mounting and the end of the walk.
struct Image {
    std::vector<uint8_t> bytes;
    Volume volume;
};

bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    if (offset > bytes->size() || length > bytes->size() - offset) return false;
    std::memcpy(buffer, bytes->data() + offset, length);
    return true;
}

// Each file's content as the sink was given it, by entry.
struct Contents {
    // The key is the number the walker passes to begin_content, which the tests take to be the
    // entry's index in Tree::entries.
    std::map<uint32_t, std::string> files;
    uint32_t current = 0;
};

// content_bytes is not told which entry its data belongs to, so the entry is remembered here.
// Clearing also creates the key, which gives an empty file a record even if no bytes follow.
void begin_content(void* c, uint32_t entry) {
    static_cast<Contents*>(c)->current = entry;
    static_cast<Contents*>(c)->files[entry].clear();
}
// Content may arrive in several pieces; they are appended in the order they come.
void content_bytes(void* c, const uint8_t* data, uint32_t length) {
    Contents& contents = *static_cast<Contents*>(c);
    contents.files[contents.current].append(reinterpret_cast<const char*>(data), length);
}
// The outcome is ignored here because the tests read it from the `damaged` and `whole` flags of
// the tree's entries.
void end_content(void*, uint32_t, bool) {}

// Mounts the image file from memory and walks it. Without `contents` the walker gets a null sink,
// so only the tree is gathered.
Tree walk(const std::string& path, Contents* contents = nullptr) {
    Image image{read_bytes(path), {}};
    EXPECT_EQ(mount({read_memory, &image.bytes, image.bytes.size()}, image.volume), Status::ok);
    ContentSink sink{contents, begin_content, content_bytes, end_content};
    Tree tree;
    alarm(WALK_ALARM_SECONDS);  // a walk that hangs ends the test program
    walk_tree(image.volume, contents ? &sink : nullptr, tree);
    // Cancels the pending alarm, which would otherwise go off during a later test and kill the
    // program.
    alarm(0);
    return tree;
}

// The modification time is set after the write, since writing would reset it. The fixed time is
// what lets a test compare an entry's date and time words with constants.
void host_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
    must("touch -d " + shell_quoted(FILE_TIME) + " " + shell_quoted(path));
}

// i * 131 alone repeats every 256 bytes, which would make all 512-byte sectors alike. The i / 253
// term breaks that: with seed 1, byte 0 is 7 and byte 256 is 8. Clusters read in the wrong order
// therefore show up as a content mismatch.
std::string pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 253) & 0xFF);
    return bytes;
}

// The host tree every image of the first test holds, by mdir's long-name path.
const std::map<std::string, std::string>& host_tree() {
    static const std::map<std::string, std::string> files = {
        {"Read Me First.txt", "read me\r\n"},
        {"EMPTY.TXT", ""},
        {"Ünïcode naïve.txt", pattern(700, 1)},
        {"Games/DOS/SHORT.TXT", "short\r\n"},
        {"Games/Doom Two/Doom Launcher.exe", pattern(5000, 2)},
        {"Games/Doom Two/Levels/E1M1.WAD", pattern(9000, 3)},
    };
    return files;
}

std::string make_host_tree(const TempDir& dir) {
    std::string root = dir.at("tree");
    for (const auto& [name, bytes] : host_tree()) host_file(root + "/" + name, bytes);
    return root;
}

// The entry's path as mdir -b writes it: each part by its long name where it has one.
std::map<std::string, std::string> long_paths(const Tree& tree) {
    // Builds each path from its parent's finished long path, so a parent must come before its
    // children in `entries`; otherwise at() throws. "\GAMES\DOS" finds "::/Games" under "\GAMES"
    // and, having no long name, becomes "::/Games/DOS".
    std::map<std::string, std::string> by_short;  // "\GAMES" -> "::/Games"
    for (const TreeEntry& e : tree.entries) {
        size_t slash = e.path.rfind('\\');
        std::string parent = slash == 0 ? "::" : by_short.at(e.path.substr(0, slash));
        by_short[e.path] = parent + "/" + (e.long_name.empty() ? e.path.substr(slash + 1) : e.long_name);
    }
    return by_short;
}

struct Format {
    const char* options;
    int kib;
};

class TreeOfRealImage : public ::testing::TestWithParam<Format> {};

TEST_P(TreeOfRealImage, PathsLongNamesAndContentAgreeWithTheTools) {
    TempDir dir;
    std::string image = dir.at("tree.img");
    // The label option puts a volume label into the image, so the comparison with mdir also shows
    // that the walker does not list it as a file.
    make_tree_image(image, std::string(GetParam().options) + " -n DEEPDISK", GetParam().kib, make_host_tree(dir));
    Contents contents;
    Tree tree = walk(image, &contents);
    // front() is evaluated only when the expectation fails, that is, when there is at least one
    // warning.
    EXPECT_TRUE(tree.warnings.empty()) << tree.warnings.front();

    std::map<std::string, std::string> paths = long_paths(tree);
    std::set<std::string> listed, expected;
    std::istringstream mdir(must("mdir -/ -a -b -i " + shell_quoted(image) + " ::"));
    for (std::string line; std::getline(mdir, line);) expected.insert(line);
    // The empty string stands for the root: cutting "\GAMES" at its last backslash leaves nothing.
    std::set<std::string> seen_directories = {""};
    for (uint32_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry& e = tree.entries[i];
        bool directory = (e.attributes & ATTR_DIRECTORY) != 0;
        // mdir ends a directory's path with a slash, so the same is done here before the two sets
        // are compared.
        listed.insert(paths.at(e.path) + (directory ? "/" : ""));
        EXPECT_EQ(seen_directories.count(e.path.substr(0, e.path.rfind('\\'))), 1u) << e.path << " before its parent";
        if (directory) {
            seen_directories.insert(e.path);
            continue;
        }
        // Drops the leading "::/", which leaves the path relative to the host tree, the form
        // host_tree() uses for its keys.
        std::string host = paths.at(e.path).substr(3);
        EXPECT_FALSE(e.damaged) << e.path;
        EXPECT_TRUE(e.whole) << e.path;
        EXPECT_EQ(e.size, host_tree().at(host).size()) << e.path;
        EXPECT_EQ(contents.files[i], host_tree().at(host)) << e.path;
        EXPECT_EQ(e.date, FILE_DATE_WORD) << e.path;
        EXPECT_EQ(e.time, FILE_TIME_WORD) << e.path;
        EXPECT_EQ(e.attributes, ATTR_ARCHIVE) << e.path;
    }
    EXPECT_EQ(listed, expected);  // no ".", "..", label; every directory entered
    EXPECT_EQ(paths.at("\\GAMES\\DOOMTW~1\\LEVELS\\E1M1.WAD"), "::/Games/Doom Two/Levels/E1M1.WAD");
}

// One image of each FAT type, so the same tree is walked through 12-, 16- and 32-bit chains and
// through both fixed and clustered roots.
INSTANTIATE_TEST_SUITE_P(Formats, TreeOfRealImage,
                         ::testing::Values(Format{"-F 12", 1440}, Format{"-F 16 -s 4", 16384},
                                           Format{"-F 32 -s 1", 34000}));

// FAT12's 12-bit entry of `cluster`, set to `value`.
void set_fat12_entry(const std::string& image, uint32_t cluster, uint16_t value) {
    // Entries are one and a half bytes long. Cluster 4 starts at byte 6 and takes the low 12 bits
    // of the pair there; cluster 5 starts at byte 7 and takes the high 12 bits.
    uint64_t at = fat_offset(image) + cluster + cluster / 2;
    std::vector<uint8_t> bytes = read_bytes(image);
    uint16_t pair = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    // The pair also holds four bits of a neighbouring entry, which are masked out and kept.
    // `value` must fit in 12 bits, or it would spill into them on an even cluster.
    pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | (value << 4))
                         : static_cast<uint16_t>((pair & 0xF000) | value);
    patch(image, at, {static_cast<uint8_t>(pair & 0xFF), static_cast<uint8_t>(pair >> 8)});
}

// Reads only the low word of the first cluster, which is enough on the FAT12 images used here.
// `name` is the padded 11-character form.
uint16_t first_cluster_of(const std::string& image, const std::string& name) {
    std::vector<uint8_t> bytes = read_bytes(image);
    return static_cast<uint16_t>(get(bytes.data() + entry_anywhere(image, name), dir_entry::FIRST_CLUSTER_LOW));
}

// The value is encoded at offset 0 of a buffer just as wide as the field, then patched in at the
// field's place within the entry, so neighbouring fields are untouched.
void set_field(const std::string& image, const std::string& name, Field field, uint32_t value) {
    std::vector<uint8_t> bytes(field.size);
    put(bytes.data(), Field{0, field.size}, value);
    patch(image, entry_anywhere(image, name) + field.offset, bytes);
}

// One kind of damage: the tree to build, the change made to the finished image, and what the walk
// must report. `entries` counts directories as well as files.
struct Damage {
    const char* name;
    std::vector<std::string> files;           // host paths, each 1500 bytes (3 floppy clusters)
    std::vector<std::string> directories;     // host paths of empty folders
    void (*plant)(const std::string& image);
    std::set<std::string> damaged, unread;    // DOS paths: damaged; of those, not read whole
    const char* warning;                      // a piece of the one warning expected; nullptr: none
    size_t entries;
};

// A directory that is not entered is still listed. The cycle gives 4 entries: A, B, F.TXT and
// LOOP. In the last row F.TXT is out of reach below D, leaving D and G.BIN. Of the cross-linked
// files both are damaged, but only X2.BIN is unread: X1.BIN still gets its whole content. The
// short chain has 3 clusters, 1536 bytes, against a stated size of 5000.
const Damage DAMAGES[] = {
    {"directory cycle", {"A/B/F.TXT"}, {"A/B/LOOP"},
     [](const std::string& i) { set_field(i, "LOOP       ", dir_entry::FIRST_CLUSTER_LOW, first_cluster_of(i, "A          ")); },
     {}, {}, "\\A\\B\\LOOP: not entered: its clusters were already visited", 4},
    {"directory pointing at the root", {}, {"A/LOOP"},
     [](const std::string& i) { set_field(i, "LOOP       ", dir_entry::FIRST_CLUSTER_LOW, 0); },
     {}, {}, "\\A\\LOOP: not entered: it points at the root", 2},
    {"cross-linked chains", {"X1.BIN", "X2.BIN", "OK.BIN"}, {},
     [](const std::string& i) { set_field(i, "X2      BIN", dir_entry::FIRST_CLUSTER_LOW, first_cluster_of(i, "X1      BIN")); },
     {"\\X1.BIN", "\\X2.BIN"}, {"\\X2.BIN"}, nullptr, 3},
    {"chain shorter than the size", {"S.BIN", "OK.BIN"}, {},
     [](const std::string& i) { set_field(i, "S       BIN", dir_entry::SIZE, 5000); },
     {"\\S.BIN"}, {"\\S.BIN"}, nullptr, 2},
    {"chain that comes back on itself", {"L.BIN", "OK.BIN"}, {},
     [](const std::string& i) { set_fat12_entry(i, first_cluster_of(i, "L       BIN"), first_cluster_of(i, "L       BIN")); },
     {"\\L.BIN"}, {"\\L.BIN"}, nullptr, 2},
    {"directory whose cluster is a file's", {"D/F.TXT", "G.BIN"}, {},
     [](const std::string& i) { set_field(i, "D          ", dir_entry::FIRST_CLUSTER_LOW, first_cluster_of(i, "G       BIN")); },
     {"\\G.BIN"}, {}, "\\D: not entered: its clusters belong to a file's chain", 2},
};

TEST(TreeDamage, MarksTheEntryOrWarnsAndNeverFailsOrHangs) {
    for (const Damage& d : DAMAGES) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        std::string root = dir.at("tree"), image = dir.at("damaged.img");
        // Created on its own because a case may list no files.
        std::filesystem::create_directories(root);
        for (const std::string& f : d.files) host_file(root + "/" + f, pattern(1500, 4));
        for (const std::string& f : d.directories) std::filesystem::create_directories(root + "/" + f);
        make_tree_image(image, "-F 12", 1440, root);
        // The damage is planted after mcopy has finished, so the tools only ever work on a sound
        // image.
        d.plant(image);
        Contents contents;
        Tree tree = walk(image, &contents);
        std::set<std::string> damaged, unread;
        for (const TreeEntry& e : tree.entries) {
            if (e.damaged) damaged.insert(e.path);
            // Directories are left out, as `whole` is only of interest for file content.
            if (!(e.attributes & ATTR_DIRECTORY) && !e.whole) unread.insert(e.path);
        }
        EXPECT_EQ(damaged, d.damaged);
        EXPECT_EQ(unread, d.unread);
        EXPECT_EQ(tree.entries.size(), d.entries);
        // An assertion, not an expectation, because the check below indexes the first warning.
        ASSERT_EQ(tree.warnings.size(), d.warning ? 1u : 0u);
        if (d.warning) {
            EXPECT_NE(tree.warnings[0].find(d.warning), std::string::npos) << tree.warnings[0];
        }
    }
}

TEST(TreeDamage, NestingDeeperThan32LevelsIsCut) {
    TempDir dir;
    std::string root = dir.at("tree"), deepest = root, image = dir.at("deep.img");
    // Builds 34 nested directories, two more than the walker enters, so the last D and F.TXT must
    // both be missing from the result.
    for (int level = 0; level < 34; ++level) deepest += "/D";
    host_file(deepest + "/F.TXT", "deep\r\n");
    make_tree_image(image, "-F 12", 1440, root);
    Tree tree = walk(image);
    std::string cut;
    // Runs from 0 to 32 inclusive and so makes 33 parts: 32 directories that are entered and the
    // one at which the walk stops.
    for (int level = 0; level <= 32; ++level) cut += "\\D";
    ASSERT_EQ(tree.entries.size(), 33u);  // \D ... down to the 33rd level, listed but not entered
    EXPECT_EQ(tree.entries.back().path, cut);
    ASSERT_EQ(tree.warnings.size(), 1u);
    EXPECT_EQ(tree.warnings[0], cut + ": not entered: nesting deeper than 32 levels is cut");
}

}  // namespace
