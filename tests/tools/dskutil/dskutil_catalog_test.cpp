// The catalogue the commands work on (dsklog's, or --catalog=PATH), what they do when it is missing
// or not a catalogue, and their words: --help, and wrong usage, which touches no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "dskutil_run.h"

namespace {

// Sorted because the order of a directory_iterator is unspecified: two listings of an unchanged
// folder must compare equal with ==. Subfolders are listed by name but not entered, and a folder
// that does not exist throws.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One command of each kind, with what it needs besides the catalogue.
const std::vector<std::vector<std::string>> COMMANDS = {
    {"add", "disk.img"}, {"find", "*.*"}, {"export", "--format=csv"}, {"stats"}, {"remove", "ALPHA"}};

// A state of the catalogue path and the piece of stderr it must lead to. The test crosses each
// state with each of COMMANDS, so 3 states and 5 commands make 15 runs.
struct BadCatalogue {
    const char* name;
    const char* content;  // nullptr: no file; "sqlite": a SQLite database of someone else's
    const char* message;
};

// A database that is sound in its own right must be refused in the same words as plain text; only
// a path with no file behind it has a message of its own.
const BadCatalogue BAD_CATALOGUES[] = {
    {"Missing", nullptr, "no catalogue file"},
    {"TextFile", "not a catalogue\n", "is not a catalogue file"},
    {"OtherDatabase", "sqlite", "is not a catalogue file"},
};

// Each pair of state and command gets a fresh TempDir, so nothing one run leaves behind can change
// the next.
TEST(DskutilCatalogue, MissingOrForeignFileIsAnErrorAndNothingIsCreated) {
    for (const BadCatalogue& bad : BAD_CATALOGUES) {
        for (const std::vector<std::string>& command : COMMANDS) {
            // All pairs go through the same assertions; the trace, such as "TextFile stats", tells
            // which one failed.
            SCOPED_TRACE(std::string(bad.name) + " " + command[0]);
            TempDir dir;
            // The add command needs an image it can read, so that the catalogue is the one thing
            // left to complain about.
            make_image(dir.at("disk.img"), {"ALPHA", {{"A.A", 1, ""}}});
            std::string catalog = dir.at("cat.dbf");
            // The null test comes first: a std::string must not be built from the nullptr of the
            // "Missing" state.
            if (bad.content && std::string(bad.content) == "sqlite") {
                // If the sqlite3 program failed there would be no foreign database to refuse, so
                // the test stops here instead of checking another state under the wrong name.
                ASSERT_EQ(shell_status("sqlite3 " + shell_quoted(catalog) + " 'CREATE TABLE t(x); INSERT INTO t VALUES (1);'"), 0);
            } else if (bad.content) {
                FILE* out = std::fopen(catalog.c_str(), "wb");
                std::fputs(bad.content, out);
                std::fclose(out);
            }
            // Both snapshots are taken after the setup and right before the run. The names show a
            // file that was added or removed, the bytes a catalogue path that was written to in
            // place.
            std::vector<std::string> before = names_in(dir.path);
            std::string bytes = file_bytes(catalog);
            std::vector<std::string> words = command;
            // The option goes right after the command word: {"find", "*.*"} becomes {"find",
            // "--catalog=...", "*.*"}. This needs at least one word in each row of COMMANDS.
            words.insert(words.begin() + 1, "--catalog=" + catalog);
            RunResult r = run_dskutil({words, dir.path});
            // Code 2 keeps an unusable catalogue apart from the 1 that find gives when it merely
            // matches nothing.
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_EQ(names_in(dir.path), before);
            EXPECT_EQ(file_bytes(catalog), bytes);
        }
    }
}

// The two catalogues hold different file names, so the entry printed tells which one was read.
// Both exist during each of the find runs: a wrong choice shows as a missing line, not as an
// error.
TEST(DskutilCatalogue, DsklogsCatalogueUnderItsPrefixOrInTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::create_directory(dir.at("cat"));
    make_catalog(dir.at("cat/dsklog.dbf"), {catalog_entry("UNDER", "PREFIX.TXT")});
    make_catalog(dir.at("dsklog.dbf"), {catalog_entry("WORKING", "DIR.TXT")});
    // The prefix is put straight before "dsklog.dbf", so the closing / is what makes it point into
    // the folder.
    std::string prefix = dir.at("cat/");
    RunSetup with_prefix{{"find", "*.*"}, dir.path, prefix.c_str()};
    EXPECT_EQ(lines_with(run_dskutil(with_prefix).out, "PREFIX.TXT").size(), 1u);
    RunSetup without{{"find", "*.*"}, dir.path};
    EXPECT_EQ(lines_with(run_dskutil(without).out, "DIR.TXT").size(), 1u);
    // The working directory and the prefix both lead to the catalogue with PREFIX.TXT here, so
    // DIR.TXT can come only from the option.
    RunSetup overridden{{"find", "--catalog=" + dir.at("dsklog.dbf"), "*.*"}, dir.at("cat"), prefix.c_str()};
    EXPECT_EQ(lines_with(run_dskutil(overridden).out, "DIR.TXT").size(), 1u);

    // A prefix that names a folder but lacks its "/": the hint says how to set it.
    std::string folder = dir.at("cat");
    // Without the / the joined name ends in "catdsklog.dbf", a file beside the folder that does
    // not exist. The first line expected below shows that joined name, the second explains it.
    RunResult unslashed = run_dskutil({{"stats"}, dir.path, folder.c_str()});
    EXPECT_EQ(unslashed.exit_code, 2);
    EXPECT_EQ(lines_with(unslashed.err, "no catalogue file " + folder + "dsklog.dbf").size(), 1u) << unslashed.err;
    EXPECT_EQ(lines_with(unslashed.err, "DSKLOG=" + folder + " names a folder but lacks its trailing /; for the "
                                        "catalogue in it set DSKLOG=" + folder + "/").size(), 1u) << unslashed.err;

    // The 80 letters alone pass the limit of 79, however short the path of the TempDir is. Here
    // the long path is an error with code 2, while dskutil create only warns about one.
    std::string long_prefix = dir.path + "/" + std::string(80, 'x') + "/";
    RunSetup too_long{{"stats"}, dir.path, long_prefix.c_str()};
    RunResult r = run_dskutil(too_long);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("longer than 79 characters"), std::string::npos) << r.err;
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits.
struct UsageCase {
    const char* name;
    std::vector<std::string> words;
    int exit_code;
    const char* text;  // a piece of stdout (exit code 0) or of the one line on stderr
};

// The rows run in an empty folder, so a command that looked for its catalogue or image before
// checking its words would give another message than the one here. ABCDEFGHIJKL has 12 letters,
// one more than a label holds, and e2 82 ac is the euro sign in UTF-8, which code page 437 does
// not have.
const UsageCase USAGES[] = {
    {"TopHelpNamesTheCommands", {"--help"}, 0, "  find PATTERN...      "},
    {"Version", {"--version"}, 0, "dskutil 1."},
    {"NoCommand", {}, 2, "no command"},
    {"UnknownCommand", {"frob"}, 2, "unknown command 'frob'"},
    {"CreateHelp", {"create", "--help"}, 0, "Usage: dskutil create PATH"},
    {"CreateShortHelp", {"create", "-h"}, 0, "Usage: dskutil create PATH"},
    {"CreateWithoutPath", {"create"}, 2, "dskutil create: expected one PATH"},
    {"CreateWithTwoPaths", {"create", "a.dbf", "b.dbf"}, 2, "expected one PATH"},
    {"CreateUnknownOption", {"create", "--force", "a.dbf"}, 2, "unknown option '--force'"},
    {"AddHelp", {"add", "--help"}, 0, "Usage: dskutil add [--update] [--label-from-name]"},
    {"AddShortHelp", {"add", "-h"}, 0, "Usage: dskutil add [--update] [--label-from-name]"},
    {"RemoveHelp", {"remove", "--help"}, 0, "Usage: dskutil remove [--catalog=PATH] LABEL..."},
    {"FindHelp", {"find", "--help"}, 0, "Usage: dskutil find [--label=LABEL]"},
    {"ExportHelp", {"export", "--help"}, 0, "Usage: dskutil export --format=csv|json"},
    {"StatsHelp", {"stats", "--help"}, 0, "Usage: dskutil stats"},
    {"AddWithoutImages", {"add", "--update"}, 2, "dskutil add: no IMAGE given"},
    {"AddUnknownOption", {"add", "--frob", "x.img"}, 2, "unknown option '--frob'"},
    {"FindWithoutPatterns", {"find", "--label=X"}, 2, "no PATTERN given"},
    {"FindPath", {"find", "A:\\X.TXT"}, 2, "is not a pattern"},
    {"FindNotCodePage437", {"find", "\xe2\x82\xac.TXT"}, 2, "is not a pattern"},
    {"FindLongLabel", {"find", "--label=ABCDEFGHIJKL", "*.*"}, 2, "cannot be a disk label"},
    {"ExportWithoutFormat", {"export"}, 2, "--format=csv or --format=json is needed"},
    {"ExportUnknownFormat", {"export", "--format=xml"}, 2, "unknown format 'xml'"},
    {"ExportUnknownOrder", {"export", "--format=csv", "--order=size"}, 2, "unknown order 'size'"},
    {"StatsExtraWord", {"stats", "now"}, 2, "unexpected word 'now'"},
    {"RemoveWithoutLabels", {"remove", "--catalog", "x.dbf"}, 2, "dskutil remove: no LABEL given"},
    {"RemoveLongLabel", {"remove", "ABCDEFGHIJKL"}, 2, "'ABCDEFGHIJKL' cannot be a disk label"},
    {"UpdateTakesNoValue", {"add", "--update=yes", "x.img"}, 2, "--update takes no value"},
    {"UnknownShortOption", {"find", "-x", "*.*"}, 2, "unknown option '-x'"},
    {"CatalogWithoutValue", {"stats", "--catalog"}, 2, "dskutil stats: --catalog needs a PATH"},
    {"AddEmptyCatalog", {"add", "--catalog=", "x.img"}, 2, "dskutil add: --catalog needs a PATH, not an empty word"},
    {"FindEmptyCatalog", {"find", "--catalog=", "*.*"}, 2, "dskutil find: --catalog needs a PATH, not an empty word"},
    {"ExportEmptyCatalog", {"export", "--format=csv", "--catalog="}, 2, "--catalog needs a PATH, not an empty word"},
    {"StatsEmptyCatalog", {"stats", "--catalog="}, 2, "--catalog needs a PATH, not an empty word"},
    {"RemoveEmptyCatalog", {"remove", "--catalog=", "X"}, 2, "--catalog needs a PATH, not an empty word"},
    {"EmptyCatalogAsItsOwnWord", {"stats", "--catalog", ""}, 2, "--catalog needs a PATH, not an empty word"},
    // A word of the command line reaches the terminal only in its quoted form.
    {"ControlsInAWordShownQuoted", {"stats", "--x\x1b]0;t\x07"}, 2, "unknown option '--x'$'\\033'']0;t'$'\\007'"},
    {"ControlsInACommandShownQuoted", {"\x1b[2J"}, 2, "unknown command $'\\033''[2J'"},
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// UsageCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public testing::TestWithParam<UsageCase> {};

// The exit code decides which stream is checked: help and version go to stdout with stderr empty,
// wrong usage gives one line on stderr with stdout empty.
TEST_P(UsageTest, ExitCodeAndMessage) {
    const UsageCase& c = GetParam();
    TempDir dir;
    RunResult r = run_dskutil({c.words, dir.path});
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.exit_code == 0) {
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty());
    } else {
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // This holds for every row, but the last two put it to the test: they pass an escape byte in
    // and expect it back as the text \033 inside $'...'.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    // The folder the program ran in: --help and wrong usage make no file there.
    EXPECT_TRUE(names_in(dir.path).empty());
}

// The lambda replaces the default index, so a row can be run alone, for example as
// Dskutil/UsageTest.ExitCodeAndMessage/NoCommand.
INSTANTIATE_TEST_SUITE_P(Dskutil, UsageTest, testing::ValuesIn(USAGES),
                         [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

}  // namespace
