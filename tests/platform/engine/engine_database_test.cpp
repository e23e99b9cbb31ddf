// The connection behind an open file, for a tool's own tables: named only while the file is open,
// writes through it commit and roll back with the engine's transaction, and a file that holds
// such tables and a trigger of its own on the records still opens and works.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine_test_support.h"
#include "platform/engine/record_engine_database.h"

namespace {

// Mixes direct SQL on the engine's own SQLite connection with engine calls on the same file. A
// handle belongs to one opening of the block: it is fetched after Open, is gone after Close, and
// must be fetched again after the next Open. The second test makes a table and trigger inside
// engine transactions, first aborted and then ended, and reopens the file so that an engine Delete
// can fire the trigger.
int count_rows(sqlite3* db, const char* table) {
    sqlite3_stmt* st = nullptr;
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    int n = -1;
    // A missing table makes the prepare fail and leaves n at -1, which tells "no such table" from
    // an empty table's 0.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

TEST(EngineDatabase, NamesTheOpenFilesConnectionOnly) {
    TempDir dir;
    std::string path = dir.at("c.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block b;
    EXPECT_EQ(pc::engine_database(b.bytes), nullptr);
    ASSERT_EQ(b.open(path), 0);
    sqlite3* db = pc::engine_database(b.bytes);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(std::string(sqlite3_db_filename(db, "main")), path);
    ASSERT_EQ(b.close(), 0);
    EXPECT_EQ(pc::engine_database(b.bytes), nullptr);
}

TEST(EngineDatabase, AToolsTablesGoWithTheTransactionAndItsTriggerKeepsTheFileOpenable) {
    TempDir dir;
    std::string path = dir.at("c.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    ASSERT_EQ(b.insert("A.TXT@DISK1"), 0);
    ASSERT_EQ(b.insert("B.TXT@DISK2"), 0);
    sqlite3* db = pc::engine_database(b.bytes);
    const char* own = "CREATE TABLE tool_rows(label BLOB);"
                      "CREATE TRIGGER tool_rows_gone AFTER DELETE ON records"
                      " BEGIN DELETE FROM tool_rows WHERE label = OLD.key0; END;";
    // Rolled back with the engine's transaction: nothing of it stays.
    ASSERT_EQ(b.call(pc::ENGINE_BEGIN_TRANSACTION), 0);
    // SQLite's CREATE statements are transactional, so the abort takes back table and trigger, and
    // the same text can run again below without an "already exists" error.
    ASSERT_EQ(sqlite3_exec(db, own, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(b.call(pc::ENGINE_ABORT_TRANSACTION), 0);
    EXPECT_EQ(count_rows(db, "tool_rows"), -1);

    ASSERT_EQ(b.call(pc::ENGINE_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(sqlite3_exec(db, own, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO tool_rows VALUES (?1), (?2)", -1, &st, nullptr), SQLITE_OK);
    std::string disk1 = label_key("DISK1"), disk2 = label_key("DISK2");
    // Bound as a blob because the trigger compares label with key0, and in SQLite a text value
    // never equals a blob. SQLITE_STATIC makes no copy, so disk1 and disk2 must outlive the step.
    sqlite3_bind_blob(st, 1, disk1.data(), static_cast<int>(disk1.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 2, disk2.data(), static_cast<int>(disk2.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    ASSERT_EQ(b.call(pc::ENGINE_END_TRANSACTION), 0);
    ASSERT_EQ(b.close(), 0);

    ASSERT_EQ(b.open(path), 0);
    EXPECT_EQ(walk(path), (std::vector<std::string>{"A.TXT@DISK1", "B.TXT@DISK2"}));
    std::string found;
    ASSERT_EQ(b.get(pc::ENGINE_GET_EQUAL, KEY_LABEL, &found, disk1), 0);
    // Deletes the record the Get Equal just found, A on DISK1. The trigger removes the DISK1 row,
    // so one of the two tool rows is left.
    ASSERT_EQ(b.call(pc::ENGINE_DELETE, KEY_LABEL), 0);
    EXPECT_EQ(count_rows(pc::engine_database(b.bytes), "tool_rows"), 1);
    ASSERT_EQ(b.insert("C.TXT@DISK3"), 0);
    EXPECT_EQ(walk(path), (std::vector<std::string>{"B.TXT@DISK2", "C.TXT@DISK3"}));
    ASSERT_EQ(b.close(), 0);
}

}  // namespace
