// dskutil export of a disk read whole beside a disk read at its root: the CSV read back with
// Python's csv module and the JSON with its json module give every entry of every directory with
// its path, long name, attributes, directory flag and serial, and each file's checksums as
// sha256sum and Python's zlib give them of the same file taken out with mcopy; each order merges
// both disks' entries; deep tables of a newer layout are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

// Prints "label|path|long_name|all_attributes|directory|crc32|sha256|serial" a line, unknowns
// empty, after checking that the columns are today's seven followed by the new ones.
const char* const READ_BACK =
    "import csv, json, sys\n"
    "old = ['label', 'name', 'extension', 'size', 'date', 'time', 'attributes']\n"
    "new = ['path', 'long_name', 'all_attributes', 'directory', 'crc32', 'sha256', 'serial']\n"
    "text = open(sys.argv[2], newline='', encoding='utf-8')\n"
    "if sys.argv[1] == 'csv':\n"
    "    rows = list(csv.reader(text))\n"
    "    assert rows[0] == old + new, rows[0]\n"
    "    entries = [dict(zip(rows[0], row)) for row in rows[1:]]\n"
    "else:\n"
    "    entries = json.load(text)\n"
    "    for e in entries:\n"
    "        assert list(e) == old + new and isinstance(e['directory'], bool), e\n"
    "        assert all(e[k] != '' for k in ['date', 'long_name', 'crc32', 'sha256', 'serial']), e\n"
    "        e['directory'] = '1' if e['directory'] else '0'\n"
    "for e in entries:\n"
    "    print('|'.join('' if e[k] is None else str(e[k]) for k in ['label'] + new))\n";

std::string sha256sum(const std::string& path) { return must("sha256sum " + shell_quoted(path)).substr(0, 64); }

std::string python_crc32(const std::string& path) {
    return must("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                shell_quoted(path))
        .substr(0, 8);
}

struct Disks {
    std::string catalog, whole_image;
};

// WHOLEDISK (serial 1A2B-3C4D) read whole: a long name in the root and a tree two levels deep;
// ROOTDISK read at its root only, with a subdirectory whose contents the records never held.
Disks two_disks(const TempDir& dir) {
    std::string tree = dir.at("tree");
    std::filesystem::create_directories(tree + "/GAMES/DOOM");
    write_file(tree + "/Read Me First.txt", "read me\r\n");
    write_file(tree + "/GAMES/SHORT.TXT", "short\r\n");
    write_file(tree + "/GAMES/DOOM/E1M1.WAD", std::string(3000, 'w'));
    Disks d{dir.at("dsklog.dbf"), dir.at("whole.img")};
    make_tree_image(d.whole_image, "-F 12 -i 1A2B3C4D -n WHOLEDISK", 1440, tree);
    std::string root = dir.at("root.img");
    make_image(root, ImageRecipe{"ROOTDISK", {{"ONE.TXT", 10}, {"SUB/"}}});
    make_catalog(d.catalog);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"add", "--catalog=" + d.catalog, d.whole_image},
          std::vector<std::string>{"add", "--root-only", "--catalog=" + d.catalog, root}}) {
        RunResult r = run_dskutil({words, dir.path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    return d;
}

// Each file's checksums of the file that mcopy takes out of the image by its DOS path.
std::string checksums(const TempDir& dir, const std::string& image, const std::string& dos_path) {
    std::string out = dir.at("taken");
    std::string path = dos_path;
    std::replace(path.begin(), path.end(), '\\', '/');
    must("mcopy -n -i " + shell_quoted(image) + " " + shell_quoted("::" + path) + " " + shell_quoted(out));
    return python_crc32(out) + "|" + sha256sum(out);
}

std::vector<std::string> read_back(const TempDir& dir, const std::string& catalog, const std::string& format,
                                   const std::string& order) {
    RunResult r = run_dskutil({{"export", "--format=" + format, "--order=" + order, "--catalog=" + catalog}, dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string file = dir.at("export." + format);
    write_file(file, r.out);
    return lines_of(must("python3 -c " + shell_quoted(READ_BACK) + " " + format + " " + shell_quoted(file)));
}

TEST(DeepExport, EveryDirectoryOfAWholeDiskBesideARootOnlyDisk) {
    TempDir dir;
    Disks d = two_disks(dir);
    const std::string serial = "|1A2B-3C4D";
    auto file = [&](const std::string& path, const std::string& long_name) {
        return "WHOLEDISK|" + path + "|" + long_name + "|A|0|" + checksums(dir, d.whole_image, path) + serial;
    };
    // Label order; a disk read whole in path order.
    const std::vector<std::string> expected = {
        "ROOTDISK|\\ONE.TXT||A|0|||",
        "ROOTDISK|\\SUB||D|1|||",
        "WHOLEDISK|\\GAMES||D|1||" + serial,
        "WHOLEDISK|\\GAMES\\DOOM||D|1||" + serial,
        file("\\GAMES\\DOOM\\E1M1.WAD", ""),
        file("\\GAMES\\SHORT.TXT", ""),
        file("\\README~1.TXT", "Read Me First.txt"),
    };
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(read_back(dir, d.catalog, format, "label"), expected);
    }
}

// By name and by extension both disks' entries interleave, a deep entry by its NAME.EXT.
TEST(DeepExport, NameAndExtensionOrdersMergeBothDisks) {
    TempDir dir;
    Disks d = two_disks(dir);
    struct Case {
        const char* order;
        std::vector<std::string> paths;  // label and path
    } cases[] = {
        {"name",
         {"WHOLEDISK|\\GAMES\\DOOM", "WHOLEDISK|\\GAMES\\DOOM\\E1M1.WAD", "WHOLEDISK|\\GAMES", "ROOTDISK|\\ONE.TXT",
          "WHOLEDISK|\\README~1.TXT", "WHOLEDISK|\\GAMES\\SHORT.TXT", "ROOTDISK|\\SUB"}},
        {"ext",
         {"WHOLEDISK|\\GAMES\\DOOM", "WHOLEDISK|\\GAMES", "ROOTDISK|\\SUB", "ROOTDISK|\\ONE.TXT",
          "WHOLEDISK|\\README~1.TXT", "WHOLEDISK|\\GAMES\\SHORT.TXT", "WHOLEDISK|\\GAMES\\DOOM\\E1M1.WAD"}},
    };
    for (const Case& c : cases)
        for (const char* format : {"csv", "json"}) {
            SCOPED_TRACE(std::string(c.order) + " " + format);
            std::vector<std::string> paths;
            for (const std::string& line : read_back(dir, d.catalog, format, c.order))
                paths.push_back(line.substr(0, line.find('|', line.find('|') + 1)));
            EXPECT_EQ(paths, c.paths);
        }
}

// Deep tables of a later layout are not guessed at: nothing is written, the reason is given.
TEST(DeepExport, NewerDeepTablesAreRefused) {
    TempDir dir;
    Disks d = two_disks(dir);
    ASSERT_EQ(run_sql(d.catalog, "UPDATE deep_schema SET version = 3"), "");
    RunResult r = run_dskutil({{"export", "--format=csv", "--catalog=" + d.catalog}, dir.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dskutil export: cannot read the catalogue " + d.catalog +
                         ": its deep tables are of version 3, newer than this dskutil's (2); use a newer dskutil\n");
}

}  // namespace
