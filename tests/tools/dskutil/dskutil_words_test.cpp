// What every command shares: its words read as GNU programs read theirs, a standard output that
// cannot be written reported as a failure, and outside text shown on the terminal only quoted.
#include <gtest/gtest.h>

#include <filesystem>

#include "dskutil_run.h"
#include "shown.h"

namespace {

TEST(DskutilWords, OptionValueAsItsOwnWordAndOperandsAfterDoubleDash) {
    TempDir dir;
    make_catalog(dir.at("cat.dbf"), {catalog_entry("ALPHA", "-DASH.TXT", 1)});
    // The value "cat.dbf" is a word of its own, relative to the working directory dir.path. After
    // "--" the leading dash no longer makes "-dash.txt" an option, and its lower case still finds
    // "-DASH.TXT".
    RunResult find = run_dskutil({{"find", "--catalog", "cat.dbf", "--", "-dash.txt"}, dir.path});
    EXPECT_EQ(find.exit_code, 0) << find.err;
    EXPECT_EQ(lines_with(find.out, "-DASH.TXT").size(), 1u) << find.out;
    RunResult stats = run_dskutil({{"stats", "--catalog", "cat.dbf"}, dir.path});
    EXPECT_EQ(stats.exit_code, 0) << stats.err;

    RunResult create = run_dskutil({{"create", "--", "-odd.dbf"}, dir.path});
    EXPECT_EQ(create.exit_code, 0) << create.err;
    EXPECT_TRUE(std::filesystem::exists(dir.at("-odd.dbf")));
    // Exit code 0 alone would not tell a printed help from a created catalogue; the file named
    // "--help" does.
    RunResult help_after_dash = run_dskutil({{"create", "--", "--help"}, dir.path});
    EXPECT_EQ(help_after_dash.exit_code, 0) << help_after_dash.err;
    EXPECT_TRUE(std::filesystem::exists(dir.at("--help")));
}

struct FullCase {
    const char* name;
    std::vector<std::string> words;  // run in a folder with cat.dbf (disk ALPHA) and alpha.img (disk BETA)
    int exit_code;
};

// Each name becomes part of a googletest test name, so it must be unique and made of letters,
// digits or underscores.
const FullCase FULL_CASES[] = {
    {"TopHelp", {"--help"}, 1},
    {"Version", {"--version"}, 1},
    {"CreateHelp", {"create", "--help"}, 1},
    {"AddHelp", {"add", "-h"}, 1},
    {"Add", {"add", "--catalog=cat.dbf", "beta.img"}, 1},
    {"Find", {"find", "--catalog=cat.dbf", "*.*"}, 2},  // find's trouble, as grep's
    {"ExportCsv", {"export", "--catalog=cat.dbf", "--format=csv"}, 1},
    {"ExportJson", {"export", "--catalog=cat.dbf", "--format=json"}, 1},
    {"Stats", {"stats", "--catalog=cat.dbf"}, 1},
    {"Remove", {"remove", "--catalog=cat.dbf", "ALPHA"}, 1},
};

// googletest finds this by argument-dependent lookup, so it must stay in FullCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullOutputTest : public testing::TestWithParam<FullCase> {};

// Each case builds its own folder, so the Add and Remove cases cannot disturb the catalogue
// another case reads.
TEST_P(FullOutputTest, IsAFailureWithTheSystemsReason) {
    const FullCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("cat.dbf"), {catalog_entry("ALPHA", "A.TXT", 1)});
    make_image(dir.at("beta.img"), {"BETA", {{"B.TXT", 2, ""}}});
    RunSetup setup{c.words, dir.path};
    // /dev/full opens normally but every write to it fails with ENOSPC, whose text is the reason
    // expected below. The failure therefore shows only when output is written, and it must be
    // reported on exactly one line.
    setup.stdout_path = "/dev/full";
    RunResult r = run_dskutil(setup);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(lines_with(r.err, "cannot write standard output: No space left on device").size(), 1u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Dskutil, FullOutputTest, testing::ValuesIn(FULL_CASES),
                         [](const testing::TestParamInfo<FullCase>& info) { return info.param.name; });

// `shown` is the text as it appears in a message, bare unless a byte needs escaping; `quoted` has
// shell quotes in every case. Once a byte needs escaping the two are the same.
struct ShownCase {
    const char* text;
    const char* shown;
    const char* quoted;
};

// Runs of clean bytes stand in '...' and each bad byte in its own $'\ooo' in octal: 0x1b gives
// \033, 0xff gives \377. A single quote closes the run, adds \' and opens it again, so it's
// becomes 'it'\''s'. In new rows, mind that a C hex escape swallows every hex digit that follows
// it.
const ShownCase SHOWN_CASES[] = {
    {"disk.img", "disk.img", "'disk.img'"},
    {"my disk.img", "my disk.img", "'my disk.img'"},
    {"caf\xc3\xa9.img", "caf\xc3\xa9.img", "'caf\xc3\xa9.img'"},
    {"it's", "it's", "'it'\\''s'"},
    {"a\x1b]0;title\x07z", "'a'$'\\033'']0;title'$'\\007''z'", "'a'$'\\033'']0;title'$'\\007''z'"},
    {"\n", "$'\\012'", "$'\\012'"},
    {"x\x7f", "'x'$'\\177'", "'x'$'\\177'"},
    {"bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
    {"c1\xc2\x9b", "'c1'$'\\302'$'\\233'", "'c1'$'\\302'$'\\233'"},           // CSI as a C1 control
    {"cut\xc3", "'cut'$'\\303'", "'cut'$'\\303'"},                               // a sequence cut short
    {"long\xc0\xaf", "'long'$'\\300'$'\\257'", "'long'$'\\300'$'\\257'"},       // an overlong '/'
    {"q'\x1b", "'q'\\'''$'\\033'", "'q'\\'''$'\\033'"},
    {"", "", "''"},
};

TEST(DskutilShown, ControlBytesAndBrokenUtf8AreShellQuoted) {
    for (const ShownCase& c : SHOWN_CASES) {
        EXPECT_EQ(shown(c.text), c.shown) << c.text;
        EXPECT_EQ(quoted(c.text), c.quoted) << c.text;
    }
}

// The image paths in add's lines, the paths in create's: never a control byte on the terminal.
TEST(DskutilShown, PathsInMessages) {
    TempDir dir;
    make_catalog(dir.at("cat.dbf"));
    const std::string name = "t\x1b]0;owned\x07.img";
    // The expected text holds a backslash and the digits 033, not the ESC byte itself, so it can
    // be looked for in the same output that must contain no ESC.
    const std::string visible = "'t'$'\\033'']0;owned'$'\\007''.img'";
    make_image(dir.at("plain.img"), {"", {{"A.TXT", 1, ""}}});  // mtools will not take such a name
    std::filesystem::rename(dir.at("plain.img"), dir.at(name));
    // One run covers both streams: the unlabelled image is reported as skipped on standard output,
    // the path that does not exist as unreadable on standard error.
    RunResult skipped = run_dskutil({{"add", "--catalog=cat.dbf", name, "missing" + name}, dir.path});
    EXPECT_EQ(skipped.exit_code, 1);
    EXPECT_EQ(lines_with(skipped.out, "skipped " + visible + ": the disk has no label").size(), 1u) << skipped.out;
    EXPECT_EQ(lines_with(skipped.err, "'missingt'$'\\033'']0;owned'$'\\007''.img': the image cannot be read").size(), 1u)
        << skipped.err;
    // The renamed image already occupies this name, so create has to refuse it and show the path.
    RunResult exists = run_dskutil({{"create", name}, dir.path});
    EXPECT_EQ(exists.exit_code, 1);
    EXPECT_EQ(lines_with(exists.err, visible + " already exists").size(), 1u) << exists.err;
    // The same file now serves as a catalogue it is not, which takes the path through the message
    // for a file of the wrong kind.
    RunResult no_catalogue = run_dskutil({{"stats", "--catalog=" + name}, dir.path});
    EXPECT_EQ(no_catalogue.exit_code, 2);
    EXPECT_EQ(lines_with(no_catalogue.err, "is not a catalogue file").size(), 1u) << no_catalogue.err;
    EXPECT_EQ(lines_with(no_catalogue.err, visible).size(), 1u) << no_catalogue.err;
    for (const RunResult* r : {&skipped, &exists, &no_catalogue}) {
        EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
        EXPECT_EQ(r->err.find('\x1b'), std::string::npos) << r->err;
    }
}

}  // namespace
