// dskutil rename and note on a catalogue of disks added whole from images made with mkfs.fat -i
// (and one catalogued root only): the records through the engine, the deep rows with SQLite, a
// refused command leaving the file byte for byte, and dsklog's F5 listing a renamed disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"

namespace {

// DISKA (2 files, serial 1A2B-3C4D, note "box 3") and DISKB (1 file) read whole; ROOTY root only.
struct Catalogue {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    // ROOTY is written straight into the new catalogue as a plain record, so it has no deep row;
    // the two images go in whole with a single add. The note is set with SQL, so the rename cases
    // do not depend on dskutil note.
    Catalogue() {
        make_catalog(path, {catalog_entry("ROOTY", "R.TXT", 7)});
        make_image(dir.at("a.img"), {"DISKA", {{"ONE.TXT", 10}, {"TWO.TXT", 20}}, "-F 12 -i 1A2B3C4D"});
        make_image(dir.at("b.img"), {"DISKB", {{"THREE.TXT", 30}}, "-F 12 -i 55556666"});
        RunResult r = run_dskutil({{"add", "--catalog=" + path, dir.at("a.img"), dir.at("b.img")}, dir.path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(run_sql(path, "UPDATE deep_disks SET note = 'box 3' WHERE rtrim(CAST(label AS TEXT)) = 'DISKA'"), "");
    }
    // Puts the catalogue option right after the command, so words must hold at least the command:
    // {"rename", "DISKA", "X"} runs as rename --catalog=... DISKA X.
    RunResult run(const std::vector<std::string>& words) {
        std::vector<std::string> all = {words[0], "--catalog=" + path};
        all.insert(all.end(), words.begin() + 1, words.end());
        return run_dskutil({all, dir.path});
    }
    std::vector<std::string> records() { return contents(read_catalog(path)); }
    // Each deep disk as LABEL|serial|note|entries.
    std::vector<std::string> deep() {
        // The entries are counted by label, so a rename that moved the disk's row but not its
        // entries would show as "NEWA|1A2B3C4D|box 3|0" in place of a count of 2. A note that is
        // NULL would read "NULL", so the "||" of DISKB stands for an empty text.
        return sql_rows(path, "SELECT rtrim(CAST(label AS TEXT)), printf('%08X', serial), note,"
                              " (SELECT count(*) FROM deep_entries e WHERE e.label = d.label) FROM deep_disks d"
                              " ORDER BY label");
    }
};

const std::vector<std::string> RECORDS = {"DISKA/ONE.TXT/10", "DISKA/TWO.TXT/20", "DISKB/THREE.TXT/30",
                                          "ROOTY/R.TXT/7"};
const std::vector<std::string> DEEP = {"DISKA|1A2B3C4D|box 3|2", "DISKB|55556666||1"};

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A refused case gives five values and leaves the two lists to their defaults. Empty records can
// mark a refusal because a rename that works still leaves the four records.
struct RenameCase {
    const char* name;
    std::vector<std::string> words;
    int exit_code;
    std::string out, err;
    std::vector<std::string> records = {}, deep = {};  // empty: the file is as it was, byte for byte
};

class DeepRename : public testing::TestWithParam<RenameCase> {};

// Each case builds its own catalogue, since a rename that works changes the file. The starting
// state is asserted first, so that a later difference comes from the command.
TEST_P(DeepRename, MovesRecordsAndDeepRowsOrRefuses) {
    const RenameCase& c = GetParam();
    Catalogue catalogue;
    ASSERT_EQ(catalogue.records(), RECORDS);
    ASSERT_EQ(catalogue.deep(), DEEP);
    std::string before = file_bytes(catalogue.path);
    RunResult r = catalogue.run(c.words);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.records.empty()) {
        EXPECT_EQ(file_bytes(catalogue.path), before);
        return;
    }
    // Only the expected side is sorted, so the records have to be read back in label order: after
    // DISKB becomes A-1_B its record is expected first, ahead of DISKA's.
    EXPECT_EQ(catalogue.records(), sorted(c.records));
    EXPECT_EQ(catalogue.deep(), c.deep);
}

// Exit code 1 is for a label that the catalogue rules out, 2 for words that are wrong whatever the
// catalogue holds. The old label is taken as typed, so 'diska' is not found, while the new one is
// put in upper case before the check, so 'diskb' collides with DISKB. ABCDEFGHIJKL has 12
// characters, one more than a label may have.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepRename,
    testing::Values(
        RenameCase{"WholeDisk", {"rename", "DISKA", "NEWA"}, 0, "renamed 'DISKA' to 'NEWA': 2 entries\n", "",
                   {"NEWA/ONE.TXT/10", "NEWA/TWO.TXT/20", "DISKB/THREE.TXT/30", "ROOTY/R.TXT/7"},
                   {"DISKB|55556666||1", "NEWA|1A2B3C4D|box 3|2"}},
        RenameCase{"LettersTakenInUpperCase", {"rename", "DISKB", "a-1_b"}, 0,
                   "renamed 'DISKB' to 'A-1_B': 1 entries\n", "",
                   {"DISKA/ONE.TXT/10", "DISKA/TWO.TXT/20", "A-1_B/THREE.TXT/30", "ROOTY/R.TXT/7"},
                   {"A-1_B|55556666||1", "DISKA|1A2B3C4D|box 3|2"}},
        RenameCase{"RootOnlyDisk", {"rename", "ROOTY", "ROOT2"}, 0, "renamed 'ROOTY' to 'ROOT2': 1 entries\n",
                   "", {"DISKA/ONE.TXT/10", "DISKA/TWO.TXT/20", "DISKB/THREE.TXT/30", "ROOT2/R.TXT/7"}, DEEP},
        RenameCase{"NewAlreadyCatalogued", {"rename", "DISKA", "diskb"}, 1, "",
                   "dskutil rename: a disk labelled 'DISKB' is already in the catalogue; nothing was renamed\n"},
        RenameCase{"OldNotCatalogued", {"rename", "NOSUCH", "X"}, 1, "",
                   "dskutil rename: no disk labelled 'NOSUCH' in the catalogue\n"},
        RenameCase{"OldIsTakenAsCatalogued", {"rename", "diska", "X"}, 1, "",
                   "dskutil rename: no disk labelled 'diska' in the catalogue\n"},
        RenameCase{"NewWithABlank", {"rename", "DISKA", "A B"}, 2, "",
                   "dskutil rename: 'A B' is not a label dsklog can type (1 to 11 characters, no blank, '.' or '\\') "
                   "(try dskutil rename --help)\n"},
        RenameCase{"NewDotted", {"rename", "DISKA", "ABCDEFGH.IJK"}, 2, "",
                   "dskutil rename: 'ABCDEFGH.IJK' is not a label dsklog can type (1 to 11 characters, no blank, '.' "
                   "or '\\') (try dskutil rename --help)\n"},
        RenameCase{"NewTooLong", {"rename", "DISKA", "ABCDEFGHIJKL"}, 2, "",
                   "dskutil rename: 'ABCDEFGHIJKL' is not a label dsklog can type (1 to 11 characters, no blank, '.' "
                   "or '\\') (try dskutil rename --help)\n"},
        RenameCase{"OneLabelOnly", {"rename", "DISKA"}, 2, "",
                   "dskutil rename: OLD and NEW are to be given, two labels (try dskutil rename --help)\n"}),
    [](const testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// The records keep their other 29 bytes and their order; dsklog lists the disk under its new label.
TEST(DeepRenameRecords, EveryByteButTheLabelKeptAndDsklogListsTheNewLabel) {
    Catalogue catalogue;
    std::vector<std::string> expected;
    // The expected records are made from the file before the rename. Each string is built with an
    // explicit length, since a zero byte in a record would otherwise end it early.
    for (const CatalogRecord& r : read_catalog(catalogue.path)) {
        std::string bytes(reinterpret_cast<const char*>(r.bytes), CATALOG_RECORD_SIZE);
        // Labels are stored padded with blanks, so both literals are a name of 5 letters and 6
        // blanks. With equal lengths the replacement does not shift the bytes after the label.
        if (bytes.compare(FIELD_LABEL, DISK_LABEL_SIZE, "DISKA      ") == 0)
            bytes.replace(FIELD_LABEL, DISK_LABEL_SIZE, "MOVED      ");
        expected.push_back(bytes);
    }
    RunResult r = catalogue.run({"rename", "DISKA", "MOVED"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> records;
    for (const CatalogRecord& rec : read_catalog(catalogue.path))
        records.emplace_back(reinterpret_cast<const char*>(rec.bytes), CATALOG_RECORD_SIZE);
    // Both sides are sorted, so this compares the bytes of the records and not the order they are
    // read in.
    EXPECT_EQ(sorted(records), sorted(expected));

    pc::HeadlessResult run = run_dsklog(catalogue.dir, "F5 Space F10");
    ASSERT_EQ(run.error, "");
    ASSERT_FALSE(run.key_waits.empty());
    std::string labels = run.key_waits[1].text();
    EXPECT_NE(labels.find("MOVED"), std::string::npos) << labels;
    EXPECT_EQ(labels.find("DISKA"), std::string::npos) << labels;
    // The disk that was not renamed has to be there too, which shows that the list was drawn and
    // that DISKA is not missing from an empty screen.
    EXPECT_NE(labels.find("DISKB"), std::string::npos) << labels;
}

// A catalogue without the deep tables is renamed without gaining them.
TEST(DeepRenameRecords, ACatalogueWithoutDeepTablesStaysWithout) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    std::filesystem::copy_file(earlier_release_fixture(), path);
    std::vector<std::string> schema = schema_sql(path);
    RunResult r = run_dskutil({{"rename", "--catalog=" + path, "FIXTURE1", "FIX2"}, dir.path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The engine rebuilds its own table of a first-format file at this first write: no objects come.
    EXPECT_EQ(schema_sql(path).size(), schema.size());
    std::vector<std::string> records = contents(read_catalog(path));
    // rfind from position 0 tests for a prefix, and the slash keeps out longer labels that begin
    // with FIX2. The 2 are FIXTURE1's README.TXT and NOTES.DOC.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const std::string& s) { return s.rfind("FIX2/", 0) == 0; }),
              2);
}

struct NoteCase {
    const char* name;
    std::vector<std::string> words;
    int exit_code;
    std::string out, err;
    std::vector<std::string> deep = {};  // empty: the file is as it was, byte for byte
};

class DeepNote : public testing::TestWithParam<NoteCase> {};

// The deep rows of both disks are compared, so a note written to the wrong disk would show, and
// the plain records have to stay as they were.
TEST_P(DeepNote, SetsTheNoteOfADiskReadWholeOnly) {
    const NoteCase& c = GetParam();
    Catalogue catalogue;
    std::string before = file_bytes(catalogue.path);
    RunResult r = catalogue.run(c.words);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.deep.empty()) {
        EXPECT_EQ(file_bytes(catalogue.path), before);
        return;
    }
    EXPECT_EQ(catalogue.deep(), c.deep);
    EXPECT_EQ(catalogue.records(), RECORDS);
}

// An empty note is valid and clears the old one, leaving empty text and not NULL. Blanks, commas
// and letters beyond ASCII are accepted, but a line break is wrong usage and ends with 2; the
// message quotes it as a shell would, with \012 for the newline. ROOTY and NOSUCH both end with 1
// and differ in their message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepNote,
    testing::Values(
        NoteCase{"Set", {"note", "DISKB", "Café, shelf 2"}, 0, "noted 'DISKB'\n", "",
                 {"DISKA|1A2B3C4D|box 3|2", "DISKB|55556666|Café, shelf 2|1"}},
        NoteCase{"Cleared", {"note", "DISKA", ""}, 0, "noted 'DISKA'\n", "", {"DISKA|1A2B3C4D||2", "DISKB|55556666||1"}},
        NoteCase{"RootOnly", {"note", "ROOTY", "x"}, 1, "",
                 "dskutil note: the disk 'ROOTY' is catalogued root only and has no note; dskutil add --update of "
                 "its image reads it whole\n"},
        NoteCase{"NotCatalogued", {"note", "NOSUCH", "x"}, 1, "", "dskutil note: no disk labelled 'NOSUCH' in the catalogue\n"},
        NoteCase{"TwoLines", {"note", "DISKA", "a\nb"}, 2, "",
                 "dskutil note: the note 'a'$'\\012''b' is not one line of printable UTF-8 (try dskutil note --help)\n"}),
    [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

// A root-only disk of a catalogue without the deep tables: refused, and the upgrade is not kept.
TEST(DeepNoteFile, ARefusedNoteLeavesAnOlderCatalogueUnupgraded) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    std::filesystem::copy_file(earlier_release_fixture(), path);
    std::string before = file_bytes(path);
    RunResult r = run_dskutil({{"note", "--catalog=" + path, "FIXTURE1", "x"}, dir.path});
    EXPECT_EQ(r.exit_code, 1);
    // A label that is not catalogued also ends with 1, so the words in the message show that
    // FIXTURE1 was found and refused for having been catalogued root only.
    EXPECT_NE(r.err.find("root only"), std::string::npos) << r.err;
    EXPECT_EQ(file_bytes(path), before);
}

}  // namespace
