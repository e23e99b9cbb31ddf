// dskutil disks: a disk read whole and one catalogued root only, as text and as JSON read back
// with Python; reading never upgrades.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "files.h"
#include "shell.h"

namespace {

// What Python reads of the JSON: one line per disk, the members joined by '|', the time as TIME
// when it is a UTC ISO 8601 time.
constexpr const char* READ_JSON = R"(
import json, re, sys
for d in json.load(open(sys.argv[1])):
    t = d['catalogued_at']
    if t is not None and re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', t): t = 'TIME'
    print('|'.join(str(d[k]) for k in ['label', 'serial', 'files', 'bytes', 'free', 'image']) + '|' + str(t) + '|' + str(d['whole']))
)";

// Runs dskutil disks on a small catalogue and checks the listing in both formats. The constructor
// writes only root records for WHOLE1 and ROOTONLY; storing whole_disk afterwards gives WHOLE1 its
// deep rows, so that must happen before the listing. Text output is compared once its time is
// masked, JSON once Python has parsed it. Further tests compare an older catalogue's bytes before
// and after a listing, and check that an unknown format is refused.
struct Catalogue {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    Catalogue() {
        // WHOLE1's records alone would give 2 entries and 5 bytes, while its deep rows give 3 and
        // 14, so the expected line shows which source was counted. ROOTONLY has just its records:
        // 100 + 23 = 123 bytes.
        make_catalog(path, {catalog_entry("WHOLE1", "A.TXT", 5), catalog_entry("WHOLE1", "SUB", 0),
                            catalog_entry("ROOTONLY", "X.DAT", 100), catalog_entry("ROOTONLY", "Y.DAT", 23)});
    }
    RunResult disks(const std::string& format) {
        return run_dskutil({{"disks", "--catalog=" + path, "--format=" + format}, dir.path});
    }
};

DeepDisk whole_disk() {
    DeepEntry sub = deep_file("\\SUB", 0);
    // 0x10 is the FAT directory attribute. A directory has no file contents to checksum, hence
    // hashed is false.
    sub.attributes = 0x10;
    sub.hashed = false;
    // 5 + 0 + 9 = 14 bytes in 3 entries, the directory included in the count.
    DeepDisk disk = deep_disk("WHOLE1", {deep_file("\\A.TXT", 5), sub, deep_file("\\SUB\\B.TXT", 9)});
    disk.image_path = "/images/\"x\"\t.img";  // a quote for JSON, a control character for both
    return disk;
}

std::string without_time(const std::string& text) {
    // The replacement is as wide as the 20 characters of a time such as 2021-03-04T05:06:08Z, so
    // the columns after it keep their places.
    return std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), "TIME                ");
}

struct FormatCase {
    const char* format;
    std::vector<std::string> lines;  // text: as printed (time replaced); json: as Python read it
};

class DeepDisks : public testing::TestWithParam<FormatCase> {};

TEST_P(DeepDisks, ListEveryLabelWholeOrRootOnly) {
    const FormatCase& c = GetParam();
    Catalogue catalogue;
    // store_deep returns an error text, empty on success.
    ASSERT_EQ(store_deep(catalogue.path, whole_disk()), "");
    RunResult r = catalogue.disks(c.format);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (std::string(c.format) == "text") {
        EXPECT_EQ(lines_of(without_time(r.out)), c.lines);
        return;
    }
    std::string file = catalogue.dir.at("disks.json");
    write_file(file, r.out);
    // With python3 -c the first argument after the script is sys.argv[1], the file READ_JSON
    // opens. The script holds quotes and line breaks, so it has to be quoted for the shell.
    EXPECT_EQ(lines_of(shell("python3 -c " + shell_quoted(READ_JSON) + " " + shell_quoted(file))), c.lines);
}

// The tab in the image path is shown in shell quoting as $'\011', octal for 9, in both formats.
// What a root-only disk does not know is "-" in text and null in JSON, which Python prints as
// None.
INSTANTIATE_TEST_SUITE_P(
    Formats, DeepDisks,
    testing::Values(
        FormatCase{"text",
                   {"ROOTONLY     -               2          123            -  -                     root only  -",
                    "WHOLE1       1A2B-3C4D       3           14       350208  TIME                  whole      "
                    "'/images/\"x\"'$'\\011''.img'"}},
        FormatCase{"json",
                   {"ROOTONLY|None|2|123|None|None|None|False",
                    "WHOLE1|1A2B-3C4D|3|14|350208|'/images/\"x\"'$'\\011''.img'|TIME|True"}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.format); });

TEST(DeepDisksRead, NeverUpgradesAndListsAnOlderCatalogueAsRootOnly) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    // Works on a copy, so a stray write could not alter the shared fixture.
    std::filesystem::copy_file(earlier_release_fixture(), path);
    std::string before = file_bytes(path);
    RunResult r = run_dskutil({{"disks", "--catalog=" + path}, dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{
                  "FIXTURE1     -               2           21            -  -                     root only  -",
                  "OTHERDISK    -               2            6            -  -                     root only  -"}));
    // Comparing the whole file catches any write to it, not just an upgrade of its tables.
    EXPECT_EQ(file_bytes(path), before);
}

TEST(DeepDisksRead, AnUnknownFormatIsWrongUsage) {
    // No deep rows are stored, as the format is refused whatever the catalogue holds.
    Catalogue catalogue;
    RunResult r = catalogue.disks("csv");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "dskutil disks: unknown format 'csv' (text or json) (try dskutil disks --help)\n");
}

}  // namespace
