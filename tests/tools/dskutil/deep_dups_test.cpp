// dskutil dups on disks made by mkfs.fat and mtools: one file identical on two disks and one
// changed between them (same name, size and time), grouped by content (the group's SHA-256 against
// sha256sum of the same bytes) and by name (a root-only disk's record joining in); whole disks
// that are copies, by the image (a byte copy) and by their entries (two labels, the same files).
#include <gtest/gtest.h>

#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

// Builds FAT images, catalogues them with dskutil add and checks the groups that dskutil dups
// prints. Each test makes its own Collection, whose images, catalogue and scratch file share one
// temporary folder; images must be made and added before dups can report them. Expected checksums
// come from sha256sum run on the same bytes, independently of dskutil. The tests cover copies of
// files by content and by name, copies of whole disks, and a grouping that does not exist.
struct Collection {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    Collection() { make_catalog(catalog); }
    std::string image(const std::string& name, const ImageRecipe& recipe) {
        std::string path = dir.at(name);
        make_image(path, recipe);
        return path;
    }
    // Takes the words by value, so the command can be put in front of them without changing the
    // caller's list.
    void add(std::vector<std::string> words) {
        words.insert(words.begin(), {"add", "--catalog=" + catalog});
        RunResult r = run_dskutil({words, dir.path});
        // A failed ASSERT leaves only this method; the calling test carries on and will probably
        // fail at its own checks.
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    }
    RunResult dups(const std::string& by) { return run_dskutil({{"dups", "--catalog=" + catalog, "--by=" + by}, dir.path}); }
    std::string sha256_of(const std::string& bytes) {
        write_file(dir.at("bytes"), bytes);
        // sha256sum prints the digest first: 256 bits as 64 hex digits. The scratch file is
        // overwritten on each call.
        return must("sha256sum " + shell_quoted(dir.at("bytes"))).substr(0, 64);
    }
};

struct ByCase {
    const char* by;
    // The lines expected; SAME and NAMED stand for the SHA-256 of SAME.DAT's and NAME1.TXT's bytes.
    std::vector<std::string> lines;
};

class DeepDups : public testing::TestWithParam<ByCase> {};

TEST_P(DeepDups, GroupsMostWastedFirst) {
    Collection c;
    // CHANGED.TXT and SAME.DAT get a fixed time, since grouping by name also compares size and
    // time. EMPTY.TXT and SUB are there to be left out: neither appears in any expected group.
    std::vector<ImageEntry> files = {{"SAME.DAT", 3000, {}, FILE_TIME, 'a'}, {"CHANGED.TXT", 1000, {}, FILE_TIME, 'b'},
                                     {"NAME1.TXT", 10}, {"EMPTY.TXT", 0}, {"SUB/"}};
    c.image("one.img", {"DISK1", files, "-F 12 -i 11111111"});
    // Name, size and time stay equal while the bytes differ, so CHANGED.TXT must pair up by name
    // but not by content.
    files[1].fill = 'c';
    files[2].name = "NAME2.TXT";  // the same bytes under another name
    c.image("two.img", {"DISK2", files, "-F 12 -i 22222222"});
    c.image("root.img", {"ROOTDISK", {{"SAME.DAT", 3000, {}, FILE_TIME, 'a'}}});
    c.add({"one.img", "two.img"});
    // Read at its root only, this disk has no checksums. Its SAME.DAT therefore joins the group by
    // name and is missing from the one by content.
    c.add({"--root-only", "root.img"});
    RunResult r = c.dups(GetParam().by);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // NAME1.TXT was given no fill, and its ten bytes are expected to be 'x'.
    std::string same = c.sha256_of(std::string(3000, 'a')), named = c.sha256_of(std::string(10, 'x'));
    std::vector<std::string> expected;
    for (std::string line : GetParam().lines) {
        // Only the placeholder's 4 letters are replaced, keeping the ": " before them. Headers of
        // the name grouping end in a time, so "SAME.DAT 2021-03-04 05:06:08" is not touched.
        if (line.ends_with(": SAME")) line.replace(line.size() - 4, 4, same);
        if (line.ends_with(": NAMED")) line.replace(line.size() - 5, 5, named);
        expected.push_back(line);
    }
    EXPECT_EQ(lines_of(r.out), expected);
}

// Wasted bytes are the copies beyond the first times the size: three copies of 3000 waste 6000,
// two waste 3000. The whole output is compared, so a group too many fails as well.
INSTANTIATE_TEST_SUITE_P(
    Groupings, DeepDups,
    testing::Values(ByCase{"content",
                           {"2 copies, 3000 bytes each, 3000 wasted: SAME", "  DISK1        \\SAME.DAT",
                            "  DISK2        \\SAME.DAT", "2 copies, 10 bytes each, 10 wasted: NAMED",
                            "  DISK1        \\NAME1.TXT", "  DISK2        \\NAME2.TXT"}},
                    ByCase{"name",
                           {"3 copies, 3000 bytes each, 6000 wasted: SAME.DAT 2021-03-04 05:06:08",
                            "  DISK1        \\SAME.DAT", "  DISK2        \\SAME.DAT", "  ROOTDISK     \\SAME.DAT",
                            "2 copies, 1000 bytes each, 1000 wasted: CHANGED.TXT 2021-03-04 05:06:08",
                            "  DISK1        \\CHANGED.TXT", "  DISK2        \\CHANGED.TXT"}}),
    [](const testing::TestParamInfo<ByCase>& info) { return std::string(info.param.by); });

TEST(DeepDupsDisks, ByteCopiesAndDisksOfTheSameEntries) {
    Collection c;
    // The image has no label, so --label-from-name has to supply COPY1 and COPY2 from the file
    // names.
    std::string copy1 = c.image("copy1.img", {"", {{"B.TXT", 500, {}, FILE_TIME, 'b'}}, "-F 12 -i 33333333"});
    std::filesystem::copy_file(copy1, c.dir.at("copy2.img"));
    std::vector<ImageEntry> files = {{"A.TXT", 700, {}, FILE_TIME, 'a'}, {"DIR/"}};
    // Different labels and serials make the twins differ as images, leaving only their entries to
    // match.
    c.image("twin1.img", {"TWIN1", files, "-F 12 -i 44444444"});
    c.image("twin2.img", {"TWIN2", files, "-F 12 -i 55555555"});
    c.add({"--label-from-name", "copy1.img", "copy2.img", "twin1.img", "twin2.img"});
    RunResult r = c.dups("content");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    // Two file groups and two disk groups, each a header and two members, make 12 lines. ASSERT is
    // needed because the checks below index into them.
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_EQ(lines[0], "2 copies, 700 bytes each, 700 wasted: " + c.sha256_of(std::string(700, 'a')));
    EXPECT_EQ(lines[3], "2 copies, 500 bytes each, 500 wasted: " + c.sha256_of(std::string(500, 'b')));
    std::string image_sha = must("sha256sum " + shell_quoted(copy1)).substr(0, 64);
    // The byte copies hold the same entries too, yet are expected only under "the same image".
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
              (std::vector<std::string>{"2 disks, the same image: " + image_sha, "  COPY1        " + copy1,
                                        "  COPY2        " + c.dir.at("copy2.img"), "2 disks, the same entries",
                                        "  TWIN1        " + c.dir.at("twin1.img"),
                                        "  TWIN2        " + c.dir.at("twin2.img")}));
}

TEST(DeepDupsWords, AnUnknownGroupingIsWrongUsage) {
    // The catalogue is left empty; the grouping word alone must cause exit code 2.
    Collection c;
    RunResult r = c.dups("size");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "dskutil dups: unknown grouping 'size' (content or name) (try dskutil dups --help)\n");
}

}  // namespace
