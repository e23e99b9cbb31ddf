// find through its index against find walking every record and deep row, on a few thousand
// generated names (root-only disks, disks read whole, labels changed after the index was built)
// and a table of patterns that stress the grams: wildcards only, names shorter than a gram,
// extensions alone, paths, long names, case. Then dsklog's F1 and F3 after the index was built,
// and the upgrade of catalogues written before the index (no deep tables; deep tables of version
// 1) by dskutil add, with find's lines unchanged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "catalog.h"
#include "deep_fixture.h"
#include "deep_schema.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "find.h"
#include "find_index.h"
#include "platform/engine/record_engine_database.h"

namespace {

struct Lcg {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// Short names from few letters, so that wildcards and grams meet many of them.
std::string short_name(Lcg& r) {
    const char* letters = "ABQ_E1X";
    const char* extensions[] = {"", "E", "EX", "EXE", "TXT", "Q_Q", "A"};
    std::string name;
    for (uint32_t n = 1 + r.below(8), i = 0; i < n; ++i) name += letters[r.below(7)];
    std::string ext = extensions[r.below(7)];
    return ext.empty() ? name : name + "." + ext;
}

const char* const LONG_NAMES[] = {"", "", "Setup Tool.exe", "Caf\xc3\xa9 Menu.txt", "ab", "Q_Q and more.EXE",
                                  "\xc3\x89t\xc3\xa9 2024.doc"};
const char* const DIRECTORIES[] = {"\\GAMES", "\\G", "\\AB", "\\GAMES\\QQQ", "\\AB\\GAMES"};

DeepDisk generated_disk(const std::string& label, Lcg& r, int entries) {
    std::vector<DeepEntry> list;
    for (const char* dir : DIRECTORIES) {
        list.push_back(deep_file(dir, 0));
        list.back().attributes = 0x10;
    }
    for (int i = 0; i < entries; ++i) {
        uint32_t where = r.below(6);
        std::string path = (where == 5 ? "" : DIRECTORIES[where]) + std::string("\\") + short_name(r);
        list.push_back(deep_file(path, r.below(5000)));
        list.back().long_name = LONG_NAMES[r.below(7)];
    }
    return deep_disk(label, list);
}

// Root-only disks R0 to R19 and disks read whole W0 to W9 (their roots also as records, as add
// writes them), the index built, then: LATE read whole, W3 read again with other entries, R5's
// records gone and W7's deep rows gone (its records left, so root only now).
struct Generated {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    Generated() {
        Lcg r{7};
        std::vector<CatalogRecord> records;
        std::vector<DeepDisk> disks;
        for (int d = 0; d < 20; ++d)
            for (int i = 0; i < 100; ++i) records.push_back(catalog_entry("R" + std::to_string(d), short_name(r), i));
        for (int d = 0; d < 10; ++d) {
            disks.push_back(generated_disk("W" + std::to_string(d), r, 150));
            for (const DeepEntry& e : disks.back().entries)
                if (e.path.find('\\', 1) == std::string::npos)
                    records.push_back(catalog_entry("W" + std::to_string(d), e.path.substr(1), e.size));
        }
        make_catalog(path, records);
        for (const DeepDisk& disk : disks) EXPECT_EQ(store_deep(path, disk), "");
        Catalog c;
        EXPECT_TRUE(open_catalog("test", path.c_str(), CatalogUse::write, c));
        std::string error;
        EXPECT_TRUE(bring_find_index_up_to_date(c.position_block, error)) << error;
        close_catalog(c);
        EXPECT_EQ(sql_rows(path, "SELECT count(*) FROM find_meta, find_stale"), std::vector<std::string>{"0"});

        EXPECT_EQ(store_deep(path, generated_disk("LATE", r, 100)), "");
        EXPECT_EQ(store_deep(path, generated_disk("W3", r, 120)), "");
        EXPECT_EQ(run_sql(path, "DELETE FROM records WHERE key0 = CAST('R5         ' AS BLOB)"), "");
        EXPECT_EQ(run_sql(path, "DELETE FROM deep_entries WHERE label = CAST('W7         ' AS BLOB);"
                                "DELETE FROM deep_disks WHERE label = CAST('W7         ' AS BLOB)"),
                  "");
    }
};

// find's output for `words` (as the command line would give them) on the catalogue.
// `memory`: the bytes of hits it sorts in memory.
std::string find_output(const std::string& path, const std::vector<std::string>& words, FindFormat format,
                        size_t memory = FIND_MEMORY) {
    std::vector<std::array<uint8_t, PATTERN_LENGTH>> patterns(words.size());
    FindRequest request{{}, nullptr};
    request.format = format;
    request.memory = memory;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].find_first_of("\\/") != std::string::npos) {
            EXPECT_TRUE(parse_path_pattern(words[i].c_str(), request.paths.emplace_back())) << words[i];
            continue;
        }
        EXPECT_TRUE(parse_find_pattern(words[i].c_str(), patterns[i].data())) << words[i];
        request.patterns.push_back(patterns[i].data());
        request.long_names.push_back(words[i]);
    }
    Catalog c;
    EXPECT_TRUE(open_catalog("test", path.c_str(), CatalogUse::read, c));
    FILE* out = std::tmpfile();
    std::string error;
    EXPECT_GE(find_entries(c.position_block, request, out, &error), 0) << error;
    close_catalog(c);
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

bool index_ready(const std::string& path) {
    Catalog c;
    EXPECT_TRUE(open_catalog("test", path.c_str(), CatalogUse::read, c));
    FindIndex index;
    std::string error;
    IndexState state = open_find_index(pc::engine_database(c.position_block), index, error);
    close_catalog(c);
    return state == IndexState::ready;
}

struct PatternCase {
    std::vector<std::string> words;
    bool hits;  // the walk finds something (a pattern that finds nothing shows little)
};

void PrintTo(const PatternCase& c, std::ostream* out) {
    for (const std::string& w : c.words) *out << w << ' ';
}

class IndexedFind : public testing::TestWithParam<PatternCase> {
protected:
    static Generated* g;
    static std::string walked;  // the same catalogue without its index
    static void SetUpTestSuite() {
        g = new Generated;
        walked = g->dir.at("walked.dbf");
        std::filesystem::copy_file(g->path, walked);
        ASSERT_EQ(run_sql(walked, "DELETE FROM find_meta"), "");
    }
    static void TearDownTestSuite() { delete g; }
};
Generated* IndexedFind::g = nullptr;
std::string IndexedFind::walked;

TEST_P(IndexedFind, GivesWhatTheWalkGives) {
    ASSERT_TRUE(index_ready(g->path));
    ASSERT_FALSE(index_ready(walked));
    const PatternCase& c = GetParam();
    std::string expected = find_output(walked, c.words, FindFormat::text);
    EXPECT_EQ(!expected.empty(), c.hits) << expected.substr(0, 200);
    EXPECT_EQ(find_output(g->path, c.words, FindFormat::text), expected);
    EXPECT_EQ(find_output(g->path, c.words, FindFormat::csv), find_output(walked, c.words, FindFormat::csv));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, IndexedFind,
    testing::Values(PatternCase{{"*.*"}, true}, PatternCase{{"*"}, true}, PatternCase{{"?"}, true},
                    PatternCase{{"??"}, true}, PatternCase{{"A"}, true}, PatternCase{{"AB"}, true},
                    PatternCase{{"a?b.*"}, true}, PatternCase{{"*.E"}, true}, PatternCase{{"*.EXE"}, true},
                    PatternCase{{"*.exe"}, true}, PatternCase{{"*.?X?"}, true}, PatternCase{{"??Q_Q*.*"}, true},
                    PatternCase{{"Q_Q*.Q_Q"}, true}, PatternCase{{"*.Q_Q"}, true}, PatternCase{{"QQQ"}, true},
                    PatternCase{{"E*.*", "*.EXE", "A*"}, true}, PatternCase{{"setup*"}, true},
                    PatternCase{{"*menu*"}, true}, PatternCase{{"caf\xc3\xa9*"}, true},
                    PatternCase{{"\xc3\xa9t\xc3\xa9*"}, true}, PatternCase{{"*and*"}, true},
                    PatternCase{{"\\*.*"}, true}, PatternCase{{"\\GAMES\\*.EXE"}, true},
                    PatternCase{{"GAMES/*.*"}, true}, PatternCase{{"\\*\\*.*"}, true},
                    PatternCase{{"ab/games/*"}, true}, PatternCase{{"\\GAMES\\QQQ\\?*.E*"}, true},
                    PatternCase{{"\\?\\*.*"}, true}, PatternCase{{"\\AB", "*.TXT"}, true},
                    PatternCase{{"NOSUCH.ZZZ"}, false}));

// Enough names that find works on several threads (blocks decoded in several batches, lines
// formatted in runs, deep rows read a batch at a time): 6,000 records of root-only disks and four
// disks read whole of 1,500 entries, the index built.
void make_threaded_catalogue(const std::string& path) {
    Lcg r{11};
    std::vector<CatalogRecord> records;
    for (int d = 0; d < 30; ++d)
        for (int i = 0; i < 200; ++i) records.push_back(catalog_entry("R" + std::to_string(d), short_name(r), i));
    make_catalog(path, records);
    for (int d = 0; d < 4; ++d) ASSERT_EQ(store_deep(path, generated_disk("W" + std::to_string(d), r, 1500)), "");
    Catalog c;
    ASSERT_TRUE(open_catalog("test", path.c_str(), CatalogUse::write, c));
    std::string error;
    EXPECT_TRUE(bring_find_index_up_to_date(c.position_block, error)) << error;
    close_catalog(c);
    ASSERT_TRUE(index_ready(path));
}

// In every format, what the walk gives.
TEST(IndexedFindOnThreads, GivesWhatTheWalkGives) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf"), walked = dir.at("walked.dbf");
    make_threaded_catalogue(path);
    std::filesystem::copy_file(path, walked);
    ASSERT_EQ(run_sql(walked, "DELETE FROM find_meta"), "");
    for (const std::vector<std::string>& words : {std::vector<std::string>{"*.*"}, {"*.EXE", "setup*"}})
        for (FindFormat format : {FindFormat::text, FindFormat::csv, FindFormat::json}) {
            std::string expected = find_output(walked, words, format);
            EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 3000) << words[0];
            EXPECT_EQ(find_output(path, words, format), expected) << words[0] << " in format " << static_cast<int>(format);
        }
}

// make_threaded_catalogue's catalogue in `dir`, which the user nobody may read and write.
std::string catalogue_for_nobody(const TempDir& dir) {
    std::string path = dir.at("dsklog.dbf");
    make_threaded_catalogue(path);
    namespace fs = std::filesystem;
    fs::permissions(dir.path, fs::perms::all);  // SQLite makes its shared-memory file beside the catalogue
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_write);
    return path;
}

// A user allowed a single process can start no thread: find does all the work on its own.
TEST(IndexedFindOnThreads, WorksWithoutThreads) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run dskutil as another user with a process limit";
    TempDir dir;
    std::string path = catalogue_for_nobody(dir);
    Command command{"/usr/bin/setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "prlimit", "--nproc=1", DSKUTIL_BINARY, "find",
                     "--catalog=" + path, "*.*"},
                    ""};
    // The leak check of a sanitizer build needs a thread of its own at the end.
    command.environment.push_back({"ASAN_OPTIONS", std::string("detect_leaks=0")});
    RunResult alone = run_program(command);
    EXPECT_EQ(alone.exit_code, 0) << alone.err;
    EXPECT_EQ(alone.out, find_output(path, {"*.*"}, FindFormat::text));
}

// More hits than find's memory budget holds: sorted in runs in a temporary file and merged, in
// every format, with labels changed since the build among them, what find gives from memory. A
// budget of a few hits makes hundreds of runs, a larger one a few.
TEST(IndexedFindSpilled, GivesWhatFindGivesInMemory) {
    Generated changed;
    TempDir dir;
    std::string threaded = dir.at("dsklog.dbf");
    make_threaded_catalogue(threaded);
    const std::vector<std::string> queries[] = {{"*.*"}, {"*.EXE", "setup*"}, {"\\*\\*.*", "A*"}};
    for (const std::string& path : {changed.path, threaded})
        for (const std::vector<std::string>& words : queries)
            for (FindFormat format : {FindFormat::text, FindFormat::csv, FindFormat::json}) {
                std::string whole = find_output(path, words, format);
                EXPECT_GT(std::count(whole.begin(), whole.end(), '\n'), 100) << words[0];
                for (size_t memory : {size_t{2048}, size_t{1} << 16}) {
                    if (memory != 2048 && format != FindFormat::text) continue;  // the formats differ only in the writing
                    EXPECT_EQ(find_output(path, words, format, memory), whole)
                        << words[0] << " in format " << static_cast<int>(format) << " in " << memory << " bytes";
                }
            }
}

// find with a budget of a few hits, in the real binary: `wrap` runs before it (prlimit, setpriv).
RunResult spilled_find(const std::string& catalog, std::vector<std::string> wrap,
                       std::vector<std::pair<std::string, std::optional<std::string>>> environment = {},
                       const std::string& format = "text") {
    wrap.insert(wrap.end(), {DSKUTIL_BINARY, "find", "--catalog=" + catalog, "--format=" + format, "*.*"});
    Command command{wrap[0], std::vector<std::string>(wrap.begin() + 1, wrap.end()), ""};
    command.environment = std::move(environment);
    command.environment.push_back({"DSKUTIL_FIND_MEMORY", std::string("2048")});
    // The leak check of a sanitizer build needs a thread of its own at the end.
    command.environment.push_back({"ASAN_OPTIONS", std::string("detect_leaks=0")});
    return run_program(command);
}

// A temporary file that cannot be made (TMPDIR names no folder) or written (past the process's
// file size limit): status 2 and the reason, and not an entry of what was found.
TEST(IndexedFindSpilled, FailsCleanlyWithoutItsTemporaryFile) {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf"), missing = dir.at("missing");
    make_threaded_catalogue(catalog);
    RunResult made = spilled_find(catalog, {"/usr/bin/env"}, {{"TMPDIR", missing}});
    EXPECT_EQ(made.exit_code, 2) << made.err;
    EXPECT_EQ(made.err, "dskutil find: the entries found could not be sorted: a temporary file could not be made in " +
                            missing + ": No such file or directory\n");
    EXPECT_EQ(made.out, "");
    RunResult written = spilled_find(catalog, {"/usr/bin/prlimit", "--fsize=65536"}, {{"TMPDIR", dir.path}});
    EXPECT_EQ(written.exit_code, 2) << written.err;
    EXPECT_EQ(written.err, "dskutil find: the entries found could not be sorted: a temporary file could not be written in " +
                               dir.path + ": File too large\n");
    EXPECT_EQ(written.out, "");
    // Nothing that reads as a whole answer: CSV's header alone, JSON's array left open.
    for (auto [format, begun] : {std::pair<const char*, const char*>{"csv", "label,path,long_name,size,date,time,"
                                                                            "attributes,crc32,sha256\r\n"},
                                 {"json", "["}}) {
        RunResult other = spilled_find(catalog, {"/usr/bin/env"}, {{"TMPDIR", missing}}, format);
        EXPECT_EQ(other.exit_code, 2) << format;
        EXPECT_EQ(other.out, begun) << format;
    }
    RunResult room = spilled_find(catalog, {"/usr/bin/env"}, {{"TMPDIR", dir.path}});
    EXPECT_EQ(room.exit_code, 0) << room.err;
    EXPECT_EQ(room.out, find_output(catalog, {"*.*"}, FindFormat::text));
}

// Runs spilled and merged by a user allowed a single process, who can start no thread.
TEST(IndexedFindSpilled, WorksWithoutThreads) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run dskutil as another user with a process limit";
    TempDir dir;
    std::string catalog = catalogue_for_nobody(dir);
    RunResult alone = spilled_find(catalog, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                             "prlimit", "--nproc=1"},
                                   {{"TMPDIR", dir.path}});
    EXPECT_EQ(alone.exit_code, 0) << alone.err;
    EXPECT_EQ(alone.out, find_output(catalog, {"*.*"}, FindFormat::text));
}

// The index built with room for a few lists of blocks (the lists spilled as runs, then joined):
// the same tables, byte for byte, as the build that holds them all.
TEST(FindIndexBuild, SpilledListsGiveTheSameTables) {
    TempDir dir;
    std::string whole = dir.at("dsklog.dbf"), spilled = dir.at("spilled.dbf");
    make_threaded_catalogue(whole);
    std::filesystem::copy_file(whole, spilled);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(spilled.c_str(), &db), SQLITE_OK);
    std::string error;
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(build_find_index(db, error, 256)) << error;
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (const char* sql : {"SELECT gram, hex(blocks) FROM find_grams ORDER BY gram",
                            "SELECT block, hex(entries) FROM find_blocks ORDER BY block",
                            "SELECT blocks, hex(labels) FROM find_meta"}) {
        std::vector<std::string> built = sql_rows(whole, sql);
        EXPECT_GT(built.size(), 0u) << sql;
        EXPECT_EQ(sql_rows(spilled, sql), built) << sql;
    }
}

// F1 in dsklog adds a disk after the index was built, F3 removes an indexed one: find sees both.
TEST(IndexedFindAfterDsklog, SeesF1AndF3) {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf"), old_disk = dir.at("old.img"), new_disk = dir.at("new.img");
    make_image(old_disk, ImageRecipe{"OLDDISK", {{"OLDFILE.TXT", 3, ""}, {"SHARED.EXE", 4, ""}}});
    make_image(new_disk, ImageRecipe{"NEWDISK", {{"NEWFILE.TXT", 5, ""}, {"SHARED.EXE", 6, ""}}});
    make_catalog(catalog);
    RunResult added = run_dskutil({{"add", "--root-only", "--catalog=" + catalog, old_disk}, dir.path});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    ASSERT_TRUE(index_ready(catalog));
    auto find = [&](const char* word) { return run_dskutil({{"find", "--catalog=" + catalog, word}, dir.path}); };
    ASSERT_EQ(lines_of(find("*.EXE").out).size(), 1u);

    ASSERT_EQ(run_dsklog(dir, "F1 F10", new_disk).error, "");
    EXPECT_EQ(lines_with(find("NEWFILE.TXT").out, "NEWDISK").size(), 1u);
    EXPECT_EQ(lines_of(find("*.EXE").out).size(), 2u);

    ASSERT_EQ(run_dsklog(dir, R"(F3 "olddisk" Enter F10)").error, "");
    EXPECT_EQ(find("OLDFILE.TXT").exit_code, 1);
    std::vector<std::string> shared = lines_of(find("SHARED.*").out);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_NE(shared[0].find("NEWDISK"), std::string::npos);
    EXPECT_TRUE(index_ready(catalog));  // find only reads; the labels stay noted as changed
    EXPECT_EQ(sql_rows(catalog, "SELECT count(*) FROM find_stale"), std::vector<std::string>{"2"});
}

// A catalogue of an earlier release, upgraded by the first dskutil add: version 2, the index
// built, the records and find's lines for what it held unchanged.
struct UpgradeCase {
    const char* what;
    const char* fixture;
    std::vector<std::string> add;  // add's options
};

void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.what; }

class IndexUpgrade : public testing::TestWithParam<UpgradeCase> {};

TEST_P(IndexUpgrade, KeepsEverythingAndBuildsTheIndex) {
    const UpgradeCase& c = GetParam();
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf"), image = dir.at("more.img");
    std::filesystem::copy_file(std::string(DEEP_FIXTURES "/") + c.fixture, catalog);
    make_image(image, ImageRecipe{"MOREDISK", {{"MORE.TXT", 3, ""}}});
    auto find_all = [&] { return run_dskutil({{"find", "--catalog=" + catalog, "*.*", "\\*\\*.*"}, dir.path}).out; };
    std::string before = find_all();
    ASSERT_FALSE(before.empty());
    std::vector<std::string> records = contents(read_catalog(catalog));
    ASSERT_FALSE(index_ready(catalog));

    std::vector<std::string> words = {"add", "--catalog=" + catalog};
    words.insert(words.end(), c.add.begin(), c.add.end());
    words.push_back(image);
    RunResult added = run_dskutil({words, dir.path});
    ASSERT_EQ(added.exit_code, 0) << added.err;

    EXPECT_EQ(sql_rows(catalog, "SELECT version FROM deep_schema"), std::vector<std::string>{"2"});
    EXPECT_TRUE(index_ready(catalog));
    EXPECT_EQ(sql_rows(catalog, "SELECT count(*) FROM find_stale"), std::vector<std::string>{"0"});
    std::vector<std::string> after = lines_of(find_all());
    std::vector<std::string> kept;
    for (const std::string& line : after)
        if (line.find("MOREDISK") == std::string::npos) kept.push_back(line);
    EXPECT_EQ(kept, lines_of(before));
    EXPECT_EQ(after.size(), kept.size() + 1);
    std::vector<std::string> now = contents(read_catalog(catalog));
    EXPECT_EQ(now.size(), records.size() + 1);
    for (const std::string& r : records) EXPECT_NE(std::find(now.begin(), now.end(), r), now.end()) << r;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexUpgrade,
                         testing::Values(UpgradeCase{"no deep tables, a root-only add", "earlier_release.dbf", {"--root-only"}},
                                         UpgradeCase{"deep tables of version 1", "deep_version1.dbf", {}}));

}  // namespace
