// dskutil find: a table of patterns (and labels) to the entries they find in one catalogue, the
// line of an entry, and the key path that each kind of pattern is read through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "query.h"
#include "dskutil_run.h"

namespace {

// Chosen to catch near misses: COM is both a name and an extension, DISK1 is the start of DISK10,
// and one label comes in three spellings of upper and lower case.
const std::vector<std::pair<const char*, const char*>> ENTRIES = {
    {"DISK1", "COMMAND.COM"}, {"DISK1", "COM"},     {"DISK1", "COMA.EXE"},   {"DISK1", "CON.SYS"},
    {"DISK1", "COL.TXT"},     {"DISK1", "README"},  {"DISK1", "README.TXT"}, {"DISK1", "GAME.EXE"},
    {"DISK1", "A.B"},         {"DISK2", "COMMAND.COM"}, {"DISK2", "SETUP.EXE"}, {"DISK2", "GAME.EXE"},
    {"DISK2", "NOTES.DOC"},   {"MY DISK", "CAF\x82.TXT"}, {"MY DISK", "X.EXE"},  {"DISK10", "GAME.EXE"},
    {"mixed", "LOW.DOC"},     {"MIXED", "UPP.DOC"},   {"Mixed", "MID.DOC"},
};

// The expected exit code is not in the table: the test takes it from found, 1 when that is empty
// and 0 otherwise.
struct FindCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> found;  // LABEL/NAME.EXT, sorted
};

// Sorted as whole strings: DISK1/ comes before DISK10/ because '/' is less than '0', and DISK10
// before DISK2.
const std::vector<std::string> EXES = {"DISK1/COMA.EXE", "DISK1/GAME.EXE", "DISK10/GAME.EXE", "DISK2/GAME.EXE",
                                       "DISK2/SETUP.EXE", "MY DISK/X.EXE"};

// A lone * means files without an extension, while *.* means all files. What follows a * in its
// part is ignored, so C*X.TXT finds what C*.TXT would. A ? also matches the blank after a short
// name, but ?.* does not reach past one character.
const FindCase FIND_CASES[] = {
    {"ExactName", {"COMMAND.COM"}, {"DISK1/COMMAND.COM", "DISK2/COMMAND.COM"}},
    {"LowerCase", {"command.com"}, {"DISK1/COMMAND.COM", "DISK2/COMMAND.COM"}},
    {"NamePrefix", {"COM*.*"}, {"DISK1/COM", "DISK1/COMA.EXE", "DISK1/COMMAND.COM", "DISK2/COMMAND.COM"}},
    {"Extension", {"*.exe"}, EXES},
    {"ExtensionWithWildcard", {"*.E?E"}, EXES},
    {"Everything", {"*.*"}, {}},  // every entry: filled in below
    {"NoExtension", {"*"}, {"DISK1/COM", "DISK1/README"}},
    {"NoExtensionDotted", {"*."}, {"DISK1/COM", "DISK1/README"}},
    {"OneCharacterName", {"?.*"}, {"DISK1/A.B", "MY DISK/X.EXE"}},
    {"QuestionMarksFillShortNames", {"REA??????.T?T"}, {"DISK1/README.TXT"}},
    {"AnyExtensionOfAName", {"README.*"}, {"DISK1/README", "DISK1/README.TXT"}},
    {"StarEndsItsPart", {"C*X.TXT"}, {"DISK1/COL.TXT", "MY DISK/CAF\xc3\xa9.TXT"}},
    {"CodePage437", {"caf\xc3\xa9.txt"}, {"MY DISK/CAF\xc3\xa9.TXT"}},
    {"OnOneDisk", {"--label=disk2", "*.*"}, {"DISK2/COMMAND.COM", "DISK2/GAME.EXE", "DISK2/NOTES.DOC", "DISK2/SETUP.EXE"}},
    {"OnADiskWithABlank", {"--label=My Disk", "*.EXE"}, {"MY DISK/X.EXE"}},
    {"LabelIsWholeNotPrefix", {"--label=DISK1", "GAME.EXE"}, {"DISK1/GAME.EXE"}},
    // Labels match in either case, also one with lower-case letters typed exactly.
    {"LowerCaseLabelTypedExactly", {"--label=mixed", "LOW.DOC"}, {"mixed/LOW.DOC"}},
    {"LabelInEitherCase", {"--label=mIxEd", "*.DOC"}, {"MIXED/UPP.DOC", "Mixed/MID.DOC", "mixed/LOW.DOC"}},
    {"LabelInEitherCaseDotted", {"--label=mixed.", "*.*"}, {"MIXED/UPP.DOC", "Mixed/MID.DOC", "mixed/LOW.DOC"}},
    {"OverlappingPatternsOnce", {"GAME.*", "*.EXE", "game.exe"}, EXES},
    {"NothingFound", {"NOTHING.XYZ"}, {}},
    {"NothingOnThatDisk", {"--label=DISK3", "*.*"}, {}},
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// The cases only read, so they share one catalogue, made before the first of them and deleted
// after the last, instead of building it for each.
struct FindTest : testing::TestWithParam<FindCase> {
    static TempDir* dir;
    static std::string catalog;
    static void SetUpTestSuite() {
        dir = new TempDir;
        catalog = dir->at("dsklog.dbf");
        std::vector<CatalogRecord> records;
        for (const auto& [label, name] : ENTRIES) records.push_back(catalog_entry(label, name, 100));
        make_catalog(catalog, records);
    }
    static void TearDownTestSuite() { delete dir; }
};
TempDir* FindTest::dir = nullptr;
std::string FindTest::catalog;

// "LABEL/NAME.EXT" of each line of find's output, in the order written.
std::vector<std::string> found_entries(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(out)) {
        // Columns: the label in 11 characters (UTF-8 may make them longer in bytes), two blanks, the name.
        size_t name = line.find("  ", 0);
        while (line[name] == ' ') ++name;
        std::string label = line.substr(0, line.find("  "));
        found.push_back(label + "/" + line.substr(name, line.find(' ', name) - name));
    }
    return found;
}

TEST_P(FindTest, PatternsToMatches) {
    const FindCase& c = GetParam();
    std::vector<std::string> words = {"find", "--catalog=" + catalog};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = run_dskutil({words, dir->path});
    std::vector<std::string> expected = c.found;
    // The row is recognised by its name, so renaming it in FIND_CASES would leave it expecting
    // nothing.
    if (std::string(c.name) == "Everything") {
        for (const auto& [label, name] : ENTRIES) {
            std::string text = name;
            // The catalogue holds é as the code page 437 byte 82, but find writes UTF-8.
            if (text == "CAF\x82.TXT") text = "CAF\xc3\xa9.TXT";
            expected.push_back(std::string(label) + "/" + text);
        }
        std::sort(expected.begin(), expected.end());
    }
    // Finding nothing gives code 1 but is no error: stderr stays empty in both cases.
    EXPECT_EQ(r.exit_code, expected.empty() ? 1 : 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::vector<std::string> found = found_entries(r.out);
    // The order of the output is not under test here, only its content.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);  // duplicates would show here
}

INSTANTIATE_TEST_SUITE_P(Dskutil, FindTest, testing::ValuesIn(FIND_CASES),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// Fixes the columns of a line. The second pattern matches IO again, yet it is printed once. A time
// word ending in 4 shows as 8 seconds, and a date word with month and day 0 is shown as it is,
// 1980-00-00, where export would leave it empty.
TEST(DskutilFind, LineOfAnEntry) {
    TempDir dir;
    CatalogRecord record = catalog_entry("DOS622", "COMMAND.COM", 54645);
    record.bytes[FIELD_ATTRIBUTE] = 0x07;
    uint16_t date = FILE_DATE_WORD, time = static_cast<uint16_t>((17 << 11) | (6 << 5) | 4);
    std::memcpy(record.bytes + FIELD_DATE, &date, 2);
    std::memcpy(record.bytes + FIELD_TIME, &time, 2);
    CatalogRecord plain = catalog_entry("DOS622", "IO", 7);
    make_catalog(dir.at("dsklog.dbf"), {record, plain});
    RunResult r = run_dskutil({{"find", "*.*", "*"}, dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   "DOS622       COMMAND.COM        54645  2021-03-04  17:06:08  RHS",
                                   "DOS622       IO                     7  1980-00-00  00:00:00",
                               }));
}

// Fixes which key a search walks and how much of it is narrowed down, which the entries found
// could not show: a walk over the whole file would find the same ones.
struct RangeCase {
    const char* pattern;
    const char* label;  // nullptr: any disk
    int16_t key_number;
    const char* prefix;  // the key bytes the walk covers; "" for the whole file
};

// A given label always leads to the key that begins with it. Otherwise a name that starts with a
// fixed character uses the name key, and one that starts with a wildcard uses the extension key if
// the extension has no wildcard. The prefix ends at the first wildcard, so REA?ME.TXT gives REA.
// Parts are padded with blanks to 8 and 3 characters, which keeps README from covering longer
// names.
const RangeCase RANGE_CASES[] = {
    {"COMMAND.COM", nullptr, KEY_NAME_EXT_LABEL, "COMMAND COM"},
    {"README", nullptr, KEY_NAME_EXT_LABEL, "README     "},
    {"C*.EXE", nullptr, KEY_NAME_EXT_LABEL, "C"},
    {"REA?ME.TXT", nullptr, KEY_NAME_EXT_LABEL, "REA"},
    {"*.EXE", nullptr, KEY_EXT_NAME_LABEL, "EXE"},
    {"?OO.TXT", nullptr, KEY_EXT_NAME_LABEL, "TXT"},
    {"*.", nullptr, KEY_EXT_NAME_LABEL, "   "},
    {"*.E?E", nullptr, KEY_NAME_EXT_LABEL, ""},
    {"*.*", nullptr, KEY_NAME_EXT_LABEL, ""},
    {"*.*", "DISK1      ", KEY_LABEL_NAME_EXT, "DISK1      "},
    {"GAME.EXE", "DISK1      ", KEY_LABEL_NAME_EXT, "DISK1      GAME    EXE"},
    {"*.EXE", "DISK1      ", KEY_LABEL_NAME_EXT, "DISK1      "},
};

TEST(DskutilFind, KeyPathOfEachKindOfPattern) {
    for (const RangeCase& c : RANGE_CASES) {
        uint8_t pattern[PATTERN_LENGTH];
        // Stops if the pattern is refused, since the buffer would then hold nothing to build a
        // range from.
        ASSERT_TRUE(parse_find_pattern(c.pattern, pattern)) << c.pattern;
        KeyRange range = key_range_for(pattern, c.label);
        EXPECT_EQ(range.key_number, c.key_number) << c.pattern;
        // The prefix is compared by its length, not as a C string; a length of 0 equals the "" of
        // a walk through the whole file.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(range.prefix), range.length), c.prefix) << c.pattern;
    }
}

}  // namespace
