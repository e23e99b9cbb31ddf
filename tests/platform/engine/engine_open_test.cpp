// Open on paths that do not name a catalogue file: the status, and the file and its directory
// exactly as they were (nothing created, nothing converted, nothing left beside it).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine_test_support.h"

namespace {

// Builds something at a path, opens it through the engine and compares the directory's names and
// the file's bytes before and after. The builders change files through a plain SQLite connection
// of their own, which is closed before the engine looks, so any difference found later comes from
// Open. Most of the work is driven by the table of cases; two single tests cover a missing
// directory and a name that looks like a URI.
void sql(const std::string& path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // Closing the last connection to a WAL file checkpoints the log and removes it, so the
    // snapshot taken later starts without side files.
    sqlite3_close(db);
}

void foreign_sqlite(const std::string& path, const char* journal_mode) {
    // WAL mode is stored in the file's header and outlasts this connection. Merely reading such a
    // file through SQLite can create -wal and -shm beside it, which the WAL case would show up as
    // new names.
    std::string statements = std::string("PRAGMA journal_mode=") + journal_mode +
                             ";CREATE TABLE people(name TEXT, age INTEGER);"
                             "INSERT INTO people VALUES ('Ada', 36), ('Alan', 41);";
    sql(path, statements.c_str());
}

// One of our own files, then changed by hand in a way that makes it not whole.
void damaged_catalogue(const std::string& path, const char* change) {
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    // Spreads the records over seven labels, for example F10.TXT on DISK3 since 10 % 7 is 3, and
    // makes the file longer than the 4096 bytes the cut-short case keeps.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(b.insert("F" + std::to_string(i) + ".TXT@DISK" + std::to_string(i % 7)), 0);
    ASSERT_EQ(b.close(), 0);
    // An empty change leaves the catalogue whole, for a caller that damages the bytes itself.
    if (*change) sql(path, change);
}

struct OpenCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // leaves something at the path, or nothing
    uint16_t status;
};

// Status 12 is for nothing at the path; whatever is there but cannot be used as a catalogue, even
// a directory, gives 30.
const OpenCase CASES[] = {
    {"MissingFile", [](const std::string&) {}, 12},
    {"TextFile", [](const std::string& p) { write_file(p, "VOLUME  LABEL  FILES\r\nGAMES   12\r\n\x1a"); }, 30},
    {"EmptyFile", [](const std::string& p) { write_file(p, ""); }, 30},
    {"Directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }, 30},
    {"SqliteHeaderThenGarbage",
     [](const std::string& p) { write_file(p, std::string("SQLite format 3\0", 16) + std::string(8192, '\x5a')); }, 30},
    {"ForeignSqliteFile", [](const std::string& p) { foreign_sqlite(p, "DELETE"); }, 30},
    {"ForeignSqliteFileInWalMode", [](const std::string& p) { foreign_sqlite(p, "WAL"); }, 30},
    {"CatalogueWithAnotherMagic",
     [](const std::string& p) { damaged_catalogue(p, "UPDATE engine_meta SET magic = 'other file'"); }, 30},
    {"CatalogueWithAKeyOutsideTheRecord",
     [](const std::string& p) { damaged_catalogue(p, "UPDATE key_segments SET segment_offset = 35"); }, 30},
    {"CatalogueWithoutAnIndex", [](const std::string& p) { damaged_catalogue(p, "DROP INDEX key2_order"); }, 30},
    {"CatalogueWithoutItsRecords", [](const std::string& p) { damaged_catalogue(p, "DROP TABLE records"); }, 30},
    {"CatalogueCutShort",
     [](const std::string& p) {
         damaged_catalogue(p, "");
         // The bytes are read before write_file replaces them. What is kept still begins with a
         // valid SQLite header, so the header alone cannot give the damage away.
         write_file(p, file_bytes(p).substr(0, 4096));
     },
     30},
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailure, GivesItsStatusAndTouchesNothing) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    GetParam().make(path);
    // Taken after make and before Open. The names would show a file created or removed beside the
    // path, the bytes a change inside the file.
    std::vector<std::string> names = directory_names(dir.path);
    std::string bytes = file_bytes(path);

    Block b;
    EXPECT_EQ(b.open(path), GetParam().status);
    EXPECT_EQ(directory_names(dir.path), names);
    EXPECT_EQ(file_bytes(path), bytes);
    std::string found;
    EXPECT_EQ(b.get(OP_GET_FIRST, 0, &found), 3);  // the block did not become open
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, OpenFailure, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(EngineOpen, PathInAMissingDirectoryIsNotFound) {
    TempDir dir;
    Block b;
    // Open gives the same 12 as for a missing file, where Create answers 25 for a missing
    // directory.
    EXPECT_EQ(b.open(dir.at("no/dsklog.dbf")), 12);
    EXPECT_TRUE(directory_names(dir.path).empty());
}

// SQLite would read a name that starts with "file:" as a URI; the engine opens that file.
TEST(EngineOpen, PathIsTakenLiterally) {
    TempDir dir;
    // The name has to be relative to begin with "file:", so the test moves into the directory. The
    // working directory belongs to the whole process and is put back at the end for the tests that
    // follow.
    std::string home = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // Read as a URI, this would be a database in memory and no file would appear under the name.
    const char* name = "file:cat.dbf?mode=memory";
    ASSERT_EQ(pc::engine_create(name, catalog_file_layout()), 0);
    EXPECT_TRUE(exists(dir.at(name)));
    Block b;
    ASSERT_EQ(b.open(name), 0);
    ASSERT_EQ(b.insert("A.TXT@L"), 0);
    ASSERT_EQ(b.close(), 0);
    // The full path does not begin with "file:", so finding the record this way shows it went into
    // the file of that literal name.
    EXPECT_EQ(walk(dir.at(name)), std::vector<std::string>{"A.TXT@L"});
    ASSERT_EQ(chdir(home.c_str()), 0);
}

}  // namespace
