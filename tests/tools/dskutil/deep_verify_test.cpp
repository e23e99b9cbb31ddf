// dskutil verify on images made by mkfs.fat and changed with mtools (mcopy, mdel, mattrib,
// mlabel) after they were catalogued: the three exit codes, each entry added, removed or changed
// named, a disk found by its serial after its label changed, and a root-only disk compared by its
// records; the catalogue is never written.
#include <gtest/gtest.h>

#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

// Each entry has a part in the cases below: KEEP.TXT and CHANGE.TXT are altered, GONE.TXT is
// deleted and SUB receives a file. The sizes and FILE_TIME reappear in the expected lines, so
// changing them here means changing those too.
const std::vector<ImageEntry> FILES = {{"KEEP.TXT", 300, {}, FILE_TIME, 'k'},
                                       {"CHANGE.TXT", 1000, {}, FILE_TIME, 'b'},
                                       {"GONE.TXT", 10},
                                       {"SUB/"}};

struct VerifyCase {
    const char* name;
    // An empty string leaves the copy as catalogued.
    const char* change;  // mtools commands run on a copy of the catalogued image (IMG: that copy)
    int exit_code;
    std::vector<std::string> lines;
};

class DeepVerify : public testing::TestWithParam<VerifyCase> {};

TEST_P(DeepVerify, ComparesTheImageWithItsDisk) {
    const VerifyCase& c = GetParam();
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    make_catalog(catalog);
    // The serial is fixed because the relabelled case expects it in the output as 1A2B-3C4D.
    make_image(dir.at("disk.img"), ImageRecipe{"DISK1", FILES, "-F 12 -i 1A2B3C4D"});
    make_image(dir.at("root.img"), ImageRecipe{"ROOTDISK", FILES});
    ASSERT_EQ(run_dskutil({{"add", "--catalog=" + catalog, "disk.img"}, dir.path}).exit_code, 0);
    ASSERT_EQ(run_dskutil({{"add", "--root-only", "--catalog=" + catalog, "root.img"}, dir.path}).exit_code, 0);
    // The case's name picks the image: one that starts with "root" works on the disk added with
    // --root-only, any other on DISK1.
    std::string source = std::string(c.name).starts_with("root") ? "root.img" : "disk.img";
    std::filesystem::copy_file(dir.at(source), dir.at("new.img"));
    // The same 1000 bytes in length as the catalogued file, so the expected line names the date
    // and the content but no size.
    write_file(dir.at("CHANGE.TXT"), std::string(1000, 'z'));
    // Five bytes, which gives root_only its "size 300 -> 5".
    write_file(dir.at("KEEP.TXT"), "kept\n");
    write_file(dir.at("NEW.TXT"), "new\r\n");
    // mcopy -m carries these times into the image. FAT keeps modification times in steps of two
    // seconds, so the even 06 comes back unchanged.
    must("cd " + shell_quoted(dir.path) + " && touch -d '2022-01-02 03:04:06' CHANGE.TXT KEEP.TXT NEW.TXT");
    // An empty change must be skipped, since a command ending in && is a shell syntax error.
    if (*c.change) must("cd " + shell_quoted(dir.path) + " && IMG=new.img && " + c.change);
    // Taken after both adds, so the comparison at the end covers verify alone.
    std::string before = file_bytes(catalog);
    RunResult r = run_dskutil({{"verify", "--catalog=" + catalog, "new.img"}, dir.path});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_of(r.out), c.lines);
    EXPECT_EQ(file_bytes(catalog), before);
}

// In relabelled the label changes but the serial stays, so the disk is still found; not_catalogued
// replaces both, so nothing matches. In root_only the file copied into SUB is absent from the
// expected lines, and KEEP.TXT shows size and date but no content.
INSTANTIATE_TEST_SUITE_P(
    Changes, DeepVerify,
    testing::Values(
        VerifyCase{"same", "", 0, {"new.img: the same as DISK1"}},
        VerifyCase{"changed",
                   "mcopy -o -m -i $IMG CHANGE.TXT NEW.TXT :: && mdel -i $IMG ::GONE.TXT && mattrib -i $IMG +r ::KEEP.TXT"
                   " && mcopy -m -i $IMG NEW.TXT ::SUB",
                   1,
                   {"new.img: differs from DISK1", "  changed  \\CHANGE.TXT: date 2021-03-04 05:06:08 -> 2022-01-02 03:04:06, content",
                    "  removed  \\GONE.TXT", "  changed  \\KEEP.TXT: attributes A -> RA", "  added    \\NEW.TXT",
                    "  added    \\SUB\\NEW.TXT"}},
        VerifyCase{"relabelled",
                   "mlabel -i $IMG ::RENAMED",
                   1,
                   {"new.img: differs from DISK1 (found by its serial 1A2B-3C4D)", "  label    'DISK1' -> 'RENAMED'"}},
        VerifyCase{"not_catalogued",
                   "mlabel -N 99998888 -i $IMG ::OTHER",
                   1,
                   {"new.img: not catalogued (label 'OTHER', serial 9999-8888)"}},
        VerifyCase{"root_only",
                   "mdel -i $IMG ::GONE.TXT && mcopy -m -i $IMG NEW.TXT ::SUB && mcopy -o -m -i $IMG KEEP.TXT ::",
                   1,
                   {"new.img: differs from ROOTDISK", "  removed  \\GONE.TXT",
                    "  changed  \\KEEP.TXT: size 300 -> 5, date 2021-03-04 05:06:08 -> 2022-01-02 03:04:06"}}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// The unreadable image comes first and the missing one last, so the good one between them shows
// that the run goes on after a failure.
TEST(DeepVerifyTrouble, AnUnreadableImageIsTroubleAndTheOthersAreStillCompared) {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    make_catalog(catalog);
    make_image(dir.at("disk.img"), ImageRecipe{"DISK1", FILES});
    ASSERT_EQ(run_dskutil({{"add", "--catalog=" + catalog, "disk.img"}, dir.path}).exit_code, 0);
    write_file(dir.at("junk.img"), std::string(4096, 'j'));
    RunResult r = run_dskutil({{"verify", "--catalog=" + catalog, "junk.img", "disk.img", "missing.img"}, dir.path});
    // One image that compares the same does not lower the code: trouble with the others still
    // gives 2.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "disk.img: the same as DISK1\n");
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{"dskutil verify: cannot read junk.img: it holds no FAT volume that can be read",
                                        "dskutil verify: cannot read missing.img: No such file or directory"}));
}

}  // namespace
