// dskutil add --on-clash on a catalogue holding DISK1, with images made with mkfs.fat -i (so their
// serials are known): skipped, replaced, or catalogued under the serial's label (1A2B-3C4D) beside
// the catalogued disk, which keeps its records and deep rows; the records through the engine, the
// deep rows with SQLite.
#include <gtest/gtest.h>

#include <algorithm>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "relabel.h"

namespace {

// Sets up a catalogue that already holds DISK1 and checks what dskutil add does with further disks
// of the same label. The images made here share the label DISK1 but differ in contents, so an
// image added after the constructor's own add meets a clash. The parameterized test turns a
// ClashCase into a command line, runs it on fresh images, then compares the last run's exit code,
// one output line, the records and the deep rows with the case. A separate test checks that the
// label made from a serial passes the label editor.
struct Images {
    TempDir dir;
    // The paths below come from dir.at, so dir must stay declared ahead of them: members are
    // initialized in declaration order.
    std::string catalog = dir.at("dsklog.dbf");
    std::string first = dir.at("first.img"), second = dir.at("second.img"), twin = dir.at("twin.img"),
                unnumbered = dir.at("unnumbered.img");
    Images() {
        make_catalog(catalog);
        make_image(first, {"DISK1", {{"A.TXT", 10}}, "-F 12 -i 11112222"});
        make_image(second, {"DISK1", {{"B.TXT", 20}, {"C.TXT", 30}}, "-F 12 -i 1A2B3C4D"});
        make_image(twin, {"DISK1", {{"D.TXT", 40}}, "-F 12 -i 77778888"});
        make_image(unnumbered, {"DISK1", {{"E.TXT", 50}}, "-F 12 -i 99990000"});
        // Byte 38 of a FAT12 boot sector is the extended boot signature, which tells whether a
        // serial number follows. With it zeroed, the number given by -i no longer counts, though
        // the disk is still expected to be read as DISK1.
        patch(unnumbered, 38, {0});  // no extended boot record: no serial number
        RunResult r = run_dskutil({{"add", "--catalog=" + catalog, first}, dir.path});
        // A constructor cannot use gtest's ASSERT macros, because they return from the function. A
        // failure here is reported and the test goes on.
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // "first" for the image's path: the lines a table can name.
    std::string named(std::string text) const {
        // Turns "skipped <dir>/second.img: ..." into "skipped SECOND: ...". The inner loop ends
        // because no replacement name contains the path it replaces. The first image has no entry,
        // as no expected line names it.
        for (const auto& [path, name] : {std::pair{second, "SECOND"}, {twin, "TWIN"}, {unnumbered, "UNNUMBERED"}})
            for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), name);
        return text;
    }
};

struct ClashCase {
    const char* name;
    std::vector<std::string> words;   // before the images
    std::vector<std::string> images;  // SECOND, TWIN, UNNUMBERED
    // Two runs let the second one find both DISK1 and the serial's label taken.
    int runs;                         // the same command this many times
    int exit_code;                    // of the last run
    // Compared as a whole line, not as a part of one.
    std::string line;                 // a line of the last run's output (stdout and stderr)
    std::vector<std::string> records;
    std::vector<std::string> deep;    // LABEL|path of deep_entries
};

// The state the Images constructor leaves. Cases that must change nothing expect exactly this.
const std::vector<std::string> FIRST_RECORDS = {"DISK1/A.TXT/10"};
const std::vector<std::string> FIRST_DEEP = {"DISK1|\\A.TXT"};

class DeepClash : public testing::TestWithParam<ClashCase> {};

TEST_P(DeepClash, SkipUpdateOrSerial) {
    const ClashCase& c = GetParam();
    Images images;
    std::vector<std::string> words = {"add", "--catalog=" + images.catalog};
    words.insert(words.end(), c.words.begin(), c.words.end());
    for (const std::string& name : c.images)
        words.push_back(name == "SECOND" ? images.second : name == "TWIN" ? images.twin : images.unnumbered);
    RunResult r;
    // Only the last result is kept; the exit code of an earlier run is not checked.
    for (int i = 0; i < c.runs; ++i) r = run_dskutil({words, images.dir.path});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    // The temporary folder differs from run to run, so paths become table names before lines are
    // compared. Both streams are joined because skips and errors need not go to the same one.
    std::vector<std::string> lines = lines_of(images.named(r.out + r.err));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out << r.err;
    EXPECT_EQ(contents(read_catalog(images.catalog)), c.records);
    // Labels are stored as blobs padded with blanks, so they are cast to text and trimmed to read
    // "DISK1|\A.TXT".
    EXPECT_EQ(sql_rows(images.catalog, "SELECT rtrim(CAST(label AS TEXT)) || '|' || path FROM deep_entries"
                                       " ORDER BY label, path"),
              c.deep);
}

// SECOND's serial 1A2B3C4D becomes the label 1A2B-3C4D, which sorts ahead of DISK1 because '1'
// comes before 'D'. DISK1 keeps its own A.TXT.
const std::vector<std::string> SERIAL_RECORDS = {"1A2B-3C4D/B.TXT/20", "1A2B-3C4D/C.TXT/30", "DISK1/A.TXT/10"};
const std::vector<std::string> SERIAL_DEEP = {"1A2B-3C4D|\\B.TXT", "1A2B-3C4D|\\C.TXT", "DISK1|\\A.TXT"};

// A skip for a label already in the catalogue exits with 0, a label repeated within one run with
// 1, and wrong options with 2 and an unchanged catalogue. With --root-only the two new records
// appear but the deep rows stay as they were. TWIN is skipped although its own serial is free,
// since its label repeats that of SECOND in the same run.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepClash,
    testing::Values(
        ClashCase{"SkipByDefault", {}, {"SECOND"}, 1, 0,
                  "skipped SECOND: a disk labelled DISK1 is already in the catalogue (--update replaces it)",
                  FIRST_RECORDS, FIRST_DEEP},
        ClashCase{"Skip", {"--on-clash=skip"}, {"SECOND"}, 1, 0,
                  "added 0, updated 0, skipped 1, failed 0; entries catalogued: 0", FIRST_RECORDS, FIRST_DEEP},
        ClashCase{"Update", {"--on-clash=update"}, {"SECOND"}, 1, 0,
                  "added 0, updated 1, skipped 0, failed 0; entries catalogued: 2",
                  {"DISK1/B.TXT/20", "DISK1/C.TXT/30"}, {"DISK1|\\B.TXT", "DISK1|\\C.TXT"}},
        ClashCase{"UpdateOption", {"--update"}, {"SECOND"}, 1, 0,
                  "added 0, updated 1, skipped 0, failed 0; entries catalogued: 2",
                  {"DISK1/B.TXT/20", "DISK1/C.TXT/30"}, {"DISK1|\\B.TXT", "DISK1|\\C.TXT"}},
        ClashCase{"Serial", {"--on-clash=serial"}, {"SECOND"}, 1, 0,
                  "added SECOND as 1A2B-3C4D: a disk labelled DISK1 is already in the catalogue", SERIAL_RECORDS,
                  SERIAL_DEEP},
        ClashCase{"SerialRootOnly", {"--on-clash=serial", "--root-only"}, {"SECOND"}, 1, 0,
                  "added 1, updated 0, skipped 0, failed 0; entries catalogued: 2", SERIAL_RECORDS, FIRST_DEEP},
        ClashCase{"SerialAlreadyCatalogued", {"--on-clash=serial"}, {"SECOND"}, 2, 0,
                  "skipped SECOND: disks labelled DISK1 and 1A2B-3C4D (its serial number) are already in the catalogue",
                  SERIAL_RECORDS, SERIAL_DEEP},
        ClashCase{"NoSerial", {"--on-clash=serial"}, {"UNNUMBERED"}, 1, 0,
                  "skipped UNNUMBERED: a disk labelled DISK1 is already in the catalogue and this disk has no serial "
                  "number",
                  FIRST_RECORDS, FIRST_DEEP},
        ClashCase{"OneLabelTwiceInARun", {"--on-clash=serial"}, {"SECOND", "TWIN"}, 1, 1,
                  "dskutil add: TWIN: skipped: the disk has the label DISK1 of SECOND, an earlier image of this run; "
                  "it would replace that disk",
                  SERIAL_RECORDS, SERIAL_DEEP},
        ClashCase{"UnknownChoice", {"--on-clash=rename"}, {"SECOND"}, 1, 2,
                  "dskutil add: unknown --on-clash 'rename' (skip, update or serial) (try dskutil add --help)",
                  FIRST_RECORDS, FIRST_DEEP},
        ClashCase{"UpdateIsNotSerial", {"--update", "--on-clash=serial"}, {"SECOND"}, 1, 2,
                  "dskutil add: --update is --on-clash=update, not --on-clash=serial (try dskutil add --help)",
                  FIRST_RECORDS, FIRST_DEEP}),
    [](const testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

// The serial's label is one dsklog's label editor could have typed, so F2 and F3 reach the disk.
TEST(DeepClashLabel, TheSerialLabelIsTypeable) {
    // One byte more than the label for the terminating zero that EXPECT_STREQ needs.
    char label[DISK_LABEL_SIZE + 1];
    ASSERT_TRUE(editor_label("1A2B-3C4D", label));
    // Nine characters and two blanks fill the 11 of a FAT label.
    EXPECT_STREQ(label, "1A2B-3C4D  ");
}

}  // namespace
