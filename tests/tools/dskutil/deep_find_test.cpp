// dskutil find on a disk read whole (a two-level tree with long names, made with mcopy -s -m)
// beside a root-only disk: patterns by path with either separator, NAME.EXT in every directory,
// long names, regular expressions, both kinds of content hash against sha256sum and Python's
// zlib of the file taken out with mcopy, the text lines, CSV and JSON read back with Python; and
// a read that never upgrades.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

void host_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
}

// A tree's files and folders all stamped FILE_TIME, so that the lines can be pinned.
void stamp_tree(const std::string& folder) {
    // Has to run after the last host_file of a tree, because creating a file in a folder moves
    // that folder's own time on. find lists the folders as well as the files, so both get the
    // fixed time.
    must("find " + shell_quoted(folder) + " -exec touch -d " + shell_quoted(FILE_TIME) + " {} +");
}

// What Python reads of find's JSON (or CSV): one line per hit, the members joined by '|'.
constexpr const char* READ_JSON = R"(
import json, sys
for h in json.load(open(sys.argv[1], encoding='utf-8')):
    print('|'.join(str(h[k]) for k in ['label', 'path', 'long_name', 'size', 'date', 'time', 'attributes', 'crc32', 'sha256']))
)";
// newline='' hands the line ends to the csv module as they stand. An absent value comes out as an
// empty string here, while the JSON script prints it as Python's None.
constexpr const char* READ_CSV = R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
assert rows[0] == ['label', 'path', 'long_name', 'size', 'date', 'time', 'attributes', 'crc32', 'sha256'], rows[0]
for r in rows[1:]: print('|'.join(r))
)";

// DEEPDISK read whole (\START.EXE, "Read Me First.txt", "Café menu.doc", GAMES with DOOM.EXE,
// "Setup Tool.exe" and DOS\PLAY.EXE) and ROOTDISK catalogued root only (ROOT.EXE, GAMES\X.EXE).
struct Collection {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    // Both images are finished before the catalogue is made; then one disk is added root only and
    // the other whole. gtest's ASSERT macros cannot be used in a constructor, so the exit code is
    // checked in add, and a failure there does not stop the construction.
    Collection() {
        std::string tree = dir.at("tree");
        host_file(tree + "/START.EXE", "start\r\n");
        host_file(tree + "/Read Me First.txt", "read me\r\n");
        host_file(tree + "/Caf\xc3\xa9 menu.doc", "menu\r\n");
        host_file(tree + "/GAMES/DOOM.EXE", "doom, the game\r\n");
        host_file(tree + "/GAMES/Setup Tool.exe", "setup\r\n");
        host_file(tree + "/GAMES/DOS/PLAY.EXE", "play\r\n");
        stamp_tree(tree);
        make_tree_image(dir.at("deep.img"), "-F 12 -i 1A2B3C4D -n DEEPDISK", 1440, tree);
        std::string root = dir.at("root");
        host_file(root + "/ROOT.EXE", "root\r\n");
        host_file(root + "/GAMES/X.EXE", "x\r\n");
        stamp_tree(root);
        make_tree_image(dir.at("root.img"), "-F 12 -n ROOTDISK", 1440, root);
        make_catalog(catalog);
        add({"--root-only", dir.at("root.img")});
        add({dir.at("deep.img")});
    }
    void add(std::vector<std::string> words) {
        words.insert(words.begin(), {"add", "--catalog=" + catalog});
        RunResult r = run_dskutil({words, dir.path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    RunResult find(std::vector<std::string> words) {
        words.insert(words.begin(), {"find", "--catalog=" + catalog});
        return run_dskutil({words, dir.path});
    }
    // The hits as Python reads them from the output in `format` (json or csv).
    std::vector<std::string> read_back(const std::string& out, const char* format) {
        std::string file = dir.at(std::string("found.") + format);
        write_file(file, out);
        std::string script = std::string(format) == "json" ? READ_JSON : READ_CSV;
        return lines_of(must("python3 -c " + shell_quoted(script) + " " + shell_quoted(file)));
    }
    // "LABEL|path|long name" of each hit, sorted.
    std::vector<std::string> hits(std::vector<std::string> words, int* exit_code = nullptr) {
        // Goes last, after the caller's words, which therefore leave the format out. Nothing is to
        // reach standard error, even when there are no hits.
        words.push_back("--format=json");
        RunResult r = find(words);
        if (exit_code) *exit_code = r.exit_code;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> found;
        for (const std::string& line : read_back(r.out, "json")) {
            // The third bar ends the long name. In "DEEPDISK|\GAMES\DOOM.EXE|None|16|..." the bars
            // stand at 8, 24 and 29, so the first 29 characters are kept and the size, times and
            // hashes drop out.
            size_t third = line.find('|', line.find('|', line.find('|') + 1) + 1);
            found.push_back(line.substr(0, third));
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// Written in the form hits returns: "None" is how Python prints a JSON null, here the long name of
// a file that has no separate one.
const char* const SETUP = "DEEPDISK|\\GAMES\\SETUPT~1.EXE|Setup Tool.exe";
const char* const DOOM = "DEEPDISK|\\GAMES\\DOOM.EXE|None";
const char* const PLAY = "DEEPDISK|\\GAMES\\DOS\\PLAY.EXE|None";
const char* const START = "DEEPDISK|\\START.EXE|None";
const char* const ROOT = "ROOTDISK|\\ROOT.EXE|None";

struct FindCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> found;
};

const FindCase FIND_CASES[] = {
    {"PathWithBackslashes", {"\\GAMES\\*.EXE"}, {DOOM, SETUP}},
    {"PathWithSlashesFromTheRoot", {"games/*.exe"}, {DOOM, SETUP}},
    {"PathTwoLevelsDown", {"GAMES/DOS/*.*"}, {PLAY}},
    {"PathOfTheRootAlsoOnRecords", {"/*.EXE"}, {START, ROOT}},
    {"PathOfADirectory", {"\\GAMES"}, {"DEEPDISK|\\GAMES|None", "ROOTDISK|\\GAMES|None"}},
    {"NameInEveryDirectoryOnce", {"*.EXE", "DOOM.*"}, {START, DOOM, PLAY, SETUP, ROOT}},
    {"LongNameWhereTheShortOneFails", {"setup*"}, {SETUP}},
    {"LongNameQuestionMarkIsOneCharacter", {"read?me*"}, {"DEEPDISK|\\README~1.TXT|Read Me First.txt"}},
    {"LongNameInEitherCaseBeyondAscii", {"CAF\xc3\x89 *"}, {"DEEPDISK|\\CAF\xc3\x89ME~1.DOC|Caf\xc3\xa9 menu.doc"}},
    {"RegexOverThePath", {"--regex", "^\\\\games\\\\dos\\\\"}, {PLAY}},
    {"RegexOverTheLongName", {"--regex", "tool\\.exe$"}, {SETUP}},
    {"RegexOverARecordsPath", {"--regex", "^\\\\ro+t\\."}, {ROOT}},
    {"OnOneDisk", {"--label=deepdisk", "*.EXE"}, {START, DOOM, PLAY, SETUP}},
    {"NothingFound", {"GAMES/NOTHING.*"}, {}},
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// The collection is costly to build, so the tests of a suite share one and must leave its
// catalogue as it is. The TEST_P and TEST_F tests form two suites, Dskutil/DeepFind and DeepFind,
// so set-up and tear-down run for each, and the pointer is valid only between the two calls.
struct DeepFind : testing::TestWithParam<FindCase> {
    static Collection* collection;
    static void SetUpTestSuite() { collection = new Collection; }
    static void TearDownTestSuite() { delete collection; }
};
Collection* DeepFind::collection = nullptr;

TEST_P(DeepFind, PatternsToHits) {
    const FindCase& c = GetParam();
    int exit_code = -1;
    std::vector<std::string> expected = c.found;
    // hits returns its lines sorted, so the expected ones are sorted too and the table may list
    // them in any order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collection->hits(c.words, &exit_code), expected);
    EXPECT_EQ(exit_code, c.found.empty() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Dskutil, DeepFind, testing::ValuesIn(FIND_CASES),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// The output name is fixed, so -n is needed to overwrite the file of an earlier call without a
// question. A caller has to be done with the file before the next call replaces it.
std::string taken_out(Collection& c, const std::string& dos_path) {
    std::string out = c.dir.at("taken");
    must("mcopy -n -i " + shell_quoted(c.dir.at("deep.img")) + " " + shell_quoted("::" + dos_path) + " " +
         shell_quoted(out));
    return out;
}

TEST_F(DeepFind, BothKindsOfHashAgreeWithSha256sumAndZlib) {
    std::string file = taken_out(*collection, "/GAMES/DOOM.EXE");
    std::string sha256 = must("sha256sum " + shell_quoted(file)).substr(0, 64);
    // %08x keeps leading zeros, so the value has the 8 digits that --hash takes for a CRC-32;
    // substr drops the line end.
    std::string crc32 = must("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                             shell_quoted(file)).substr(0, 8);
    // The CRC is searched for in upper case, but the CSV below has to show it in lower case, so
    // crc32 itself stays untouched.
    std::string upper = crc32;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    for (const std::string& hash : {sha256, upper}) {
        SCOPED_TRACE(hash);
        EXPECT_EQ(collection->hits({"--hash=" + hash}), std::vector<std::string>{DOOM});
        EXPECT_EQ(collection->hits({"--hash=" + hash, "*.EXE"}), std::vector<std::string>{DOOM});
        // PLAY.EXE is on the disk with other content. A hash and a pattern given together must
        // both fit, so nothing is found and the exit code is 1.
        int exit_code = -1;
        EXPECT_EQ(collection->hits({"--hash=" + hash, "PLAY.EXE"}, &exit_code), std::vector<std::string>{});
        EXPECT_EQ(exit_code, 1);
    }
    RunResult r = collection->find({"--format=csv", "--hash=" + sha256});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(collection->read_back(r.out, "csv"),
              std::vector<std::string>{"DEEPDISK|\\GAMES\\DOOM.EXE||16|2021-03-04|05:06:08|A|" + crc32 + "|" + sha256});
}

TEST_F(DeepFind, CsvAndJsonGiveEveryValueOfRecordsAndDeepEntries) {
    std::string sha256 = must("sha256sum " + shell_quoted(taken_out(*collection, "/GAMES/SETUPT~1.EXE"))).substr(0, 64);
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        RunResult r = collection->find({std::string("--format=") + format, "ROOT.EXE", "SETUPT~1.EXE"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> rows = collection->read_back(r.out, format);
        bool json = std::string(format) == "json";
        ASSERT_EQ(rows.size(), 2u);
        // A root-only record has no long name and no hashes: null in JSON, empty fields in CSV.
        // ROOTDISK's record is expected ahead of DEEPDISK's entry, so the rows are not in label
        // order.
        EXPECT_EQ(rows[0], json ? "ROOTDISK|\\ROOT.EXE|None|6|2021-03-04|05:06:08|A|None|None"
                                : "ROOTDISK|\\ROOT.EXE||6|2021-03-04|05:06:08|A||");
        // Cuts the 64 digits of the SHA-256 and 9 characters more, the 8 of the CRC-32 and the bar
        // after them, so that the rest ends in "A|". The CRC is not compared here.
        EXPECT_EQ(rows[1].substr(0, rows[1].size() - 64 - 9),
                  "DEEPDISK|\\GAMES\\SETUPT~1.EXE|Setup Tool.exe|7|2021-03-04|05:06:08|A|");
        EXPECT_EQ(rows[1].substr(rows[1].size() - 64), sha256);
    }
    // Without hits the output still has to be JSON that parses and yields no rows.
    RunResult none = collection->find({"--format=json", "NOTHING"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(collection->read_back(none.out, "json"), std::vector<std::string>{});
}

TEST_F(DeepFind, TextLinesOfARecordAndOfADeepEntry) {
    RunResult r = collection->find({"ROOT.EXE", "read*"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{
                  "ROOTDISK     ROOT.EXE               6  2021-03-04  05:06:08",
                  "DEEPDISK     \\README~1.TXT  9  2021-03-04  05:06:08  A  Read Me First.txt",
              }));
}

struct UsageCase {
    std::vector<std::string> words;
    const char* message;
};

TEST_F(DeepFind, WrongUsage) {
    const UsageCase cases[] = {
        {{"--hash=12345", "*.*"}, "'12345' is not a hash (64 hex digits for SHA-256, 8 for CRC-32)"},
        {{"--hash=1234567g"}, "'1234567g' is not a hash"},
        {{"--format=xml", "*.*"}, "unknown format 'xml' (text, csv or json)"},
        {{"--regex", "(a"}, "'(a' is not a regular expression"},
        {{"GAMES//*.EXE"}, "'GAMES//*.EXE' is not a pattern of a DOS path"},
        {{"C:/GAMES/*.EXE"}, "'C:/GAMES/*.EXE' is not a pattern of a DOS path"},
    };
    for (const UsageCase& c : cases) {
        RunResult r = collection->find(c.words);
        EXPECT_EQ(r.exit_code, 2) << c.words[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(DeepFindRead, NeverUpgradesACatalogueWithoutTheDeepTables) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    std::filesystem::copy_file(earlier_release_fixture(), path);
    std::string before = file_bytes(path);
    RunResult r = run_dskutil({{"find", "--catalog=" + path, "--format=csv", "README.TXT", "/SUB"}, dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "label,path,long_name,size,date,time,attributes,crc32,sha256\r\n"
              "FIXTURE1,\\README.TXT,,6,2026-12-22,11:05:14,A,,\r\n"
              "OTHERDISK,\\README.TXT,,6,2026-12-22,11:05:14,A,,\r\n"
              "OTHERDISK,\\SUB,,0,2026-12-22,11:05:14,D,,\r\n");
    // sql_rows opens the file read only, so this look cannot itself change the bytes compared
    // next.
    EXPECT_EQ(sql_rows(path, "SELECT name FROM sqlite_schema WHERE name LIKE 'deep%'"), std::vector<std::string>{});
    EXPECT_EQ(file_bytes(path), before);
}

}  // namespace
