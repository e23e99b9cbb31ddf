// A catalogue of the engine's first file format (key copies stored beside each record), written
// by the earlier release's dskutil: read and written as it is, upgraded in place by the first write
// transaction and never by a read, losing nothing (records, ids, the next id, a tool's trigger,
// dsklog's screens), and left exactly as it was by an aborted transaction or an upgrade cut short
// at any point.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/startup.h"
#include "engine_test_support.h"
#include "platform/engine/record_engine_format.h"
#include "platform/engine/record_engine_upgrade.h"
#include "platform/headless/headless.h"

namespace {

const std::string fixture = std::string(ENGINE_FIXTURES) + "/earlier_layout.dbf";

struct FixtureCopy {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    FixtureCopy() { std::filesystem::copy_file(fixture, path); }
};

// The rows of `sql` on the file, each row's columns as text joined by '|'; read by SQLite itself.
std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            if (c) row += '|';
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string format_of(const std::string& path) { return rows(path, "SELECT format FROM engine_meta").at(0); }

// Every key's Get First / Get Next walk: each record's 40 bytes and the key value handed out.
std::vector<std::string> every_walk(const std::string& path) {
    Block b;
    EXPECT_EQ(b.open(path), 0);
    std::vector<std::string> out;
    for (int16_t k = 0; k < 4; ++k) {
        uint8_t record[CATALOG_RECORD_SIZE], key[pc::MAX_KEY_LENGTH];
        uint16_t length = sizeof record;
        for (uint16_t s = pc::engine_call(OP_GET_FIRST, b.bytes, record, &length, key, k); s == 0;
             s = pc::engine_call(OP_GET_NEXT, b.bytes, record, &length, key, k))
            out.push_back(std::to_string(k) + ":" + std::string(reinterpret_cast<char*>(record), sizeof record) + "|" +
                          std::string(reinterpret_cast<char*>(key), k == KEY_LABEL ? DISK_LABEL_SIZE : KEY_BUFFER_SIZE - 1));
    }
    EXPECT_EQ(b.close(), 0);
    return out;
}

// dsklog's label list and its listing to screen in each order, every screen it waited on.
std::vector<std::string> dsklog_screens(const FixtureCopy& f) {
    pc::HeadlessSetup setup;
    setup.keys = "F5 Space F6 F1 Space F6 F2 Space F6 F3 Space F10";
    setup.directory = f.dir.path;
    setup.environment = {{"DSKLOG", std::nullopt}};
    pc::HeadlessResult run = pc::run_headless(setup, program_entry);
    EXPECT_EQ(run.error, "");
    std::vector<std::string> screens;
    for (const pc::Screen& s : run.key_waits) screens.push_back(s.text());
    return screens;
}

const char* const ID_AND_DATA = "SELECT id, hex(data) FROM records ORDER BY id";

TEST(EngineUpgrade, TheFirstWriteUpgradesLosingNothingAndEverythingStillWorks) {
    FixtureCopy f;
    std::vector<std::string> stored = rows(f.path, ID_AND_DATA);
    ASSERT_EQ(stored.size(), 10u);
    std::vector<std::string> walks = every_walk(f.path);
    ASSERT_EQ(walks.size(), 40u);
    std::vector<std::string> screens = dsklog_screens(f);
    ASSERT_NE(std::find_if(screens.begin(), screens.end(),
                           [](const std::string& s) { return s.find("QUAKE") != std::string::npos; }),
              screens.end());
    EXPECT_EQ(format_of(f.path), "1");  // reading, through the engine and dsklog, changed nothing

    Block b;
    ASSERT_EQ(b.open(f.path), 0);
    ASSERT_EQ(b.call(OP_BEGIN_TRANSACTION), 0);
    EXPECT_EQ(format_of(f.path), "1");  // the upgrade is the transaction's, not yet committed
    ASSERT_EQ(b.call(OP_END_TRANSACTION), 0);
    EXPECT_EQ(format_of(f.path), "2");
    // No key bytes are stored in the rows any more: the key columns are generated (hidden 2).
    EXPECT_EQ(rows(f.path, "SELECT group_concat(name) FROM pragma_table_xinfo('records') WHERE hidden = 2"),
              std::vector<std::string>{"key0,key1,key2,key3"});
    EXPECT_EQ(rows(f.path, ID_AND_DATA), stored);
    EXPECT_EQ(every_walk(f.path), walks);
    EXPECT_EQ(dsklog_screens(f), screens);
    EXPECT_EQ(rows(f.path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // The next id held past the removed disk's records; the engine's trigger keeps moving it.
    ASSERT_EQ(b.insert("NEW.TXT@GAMES"), 0);
    EXPECT_EQ(rows(f.path, "SELECT max(id) FROM records"), std::vector<std::string>{"13"});
    std::string found;
    ASSERT_EQ(b.get(OP_GET_EQUAL, KEY_NAME_EXT_LABEL, &found, catalogue_key("NEW.TXT@GAMES", KEY_NAME_EXT_LABEL)), 0);
    ASSERT_EQ(b.call(OP_DELETE, KEY_NAME_EXT_LABEL), 0);
    EXPECT_EQ(rows(f.path, "SELECT next_id FROM engine_meta"), std::vector<std::string>{"14"});

    // dskutil's trigger came through: the whole disk's rows go with its last record.
    EXPECT_EQ(rows(f.path, "SELECT count(*) FROM deep_entries WHERE label = CAST('GAMES2     ' AS BLOB)"),
              std::vector<std::string>{"2"});
    std::string games2 = label_key("GAMES2");
    while (b.get(OP_GET_EQUAL, KEY_LABEL, &found, games2) == 0) ASSERT_EQ(b.call(OP_DELETE, KEY_LABEL), 0);
    EXPECT_EQ(rows(f.path, "SELECT (SELECT count(*) FROM deep_entries) + (SELECT count(*) FROM deep_disks)"),
              std::vector<std::string>{"0"});
    ASSERT_EQ(b.close(), 0);
}

// Which operations upgrade: a write transaction that commits, upgraded before it writes; never a
// read, nor a transaction aborted.
struct Moment {
    const char* name;
    std::function<uint16_t(Block&)> operation;  // and then End, where a transaction is open
    bool upgrades;
};

class UpgradeMoment : public ::testing::TestWithParam<Moment> {};

TEST_P(UpgradeMoment, OnlyAWriteThatCommitsUpgrades) {
    FixtureCopy f;
    std::string before = file_bytes(f.path);
    Block b;
    ASSERT_EQ(b.open(f.path), 0);
    EXPECT_EQ(GetParam().operation(b), 0);
    b.call(OP_END_TRANSACTION);
    EXPECT_EQ(format_of(f.path), GetParam().upgrades ? "2" : "1");
    if (!GetParam().upgrades) {
        EXPECT_EQ(file_bytes(f.path), before);
    }
    // The open's statements follow the file: the next write works, whichever came before it.
    EXPECT_EQ(b.insert("AFTER.TXT@WORK"), 0);
    ASSERT_EQ(b.close(), 0);
    std::vector<std::string> names = walk(f.path, KEY_NAME_EXT_LABEL);
    EXPECT_EQ(std::count(names.begin(), names.end(), "AFTER.TXT@WORK"), 1);
}

uint16_t walk_all(Block& b, int16_t key) {
    std::string found;
    uint16_t s = b.get(OP_GET_FIRST, key, &found);
    while (s == 0) s = b.get(OP_GET_NEXT, key, &found);
    return s == 9 ? 0 : s;
}

// The file as it was, byte for byte, after a transaction that upgraded it in vain.
TEST(EngineUpgrade, AnAbortedTransactionTakesItsUpgradeBack) {
    FixtureCopy f;
    std::string before = file_bytes(f.path);
    std::vector<std::string> walks = every_walk(f.path);
    Block b;
    ASSERT_EQ(b.open(f.path), 0);
    ASSERT_EQ(b.call(OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(b.insert("GONE.TXT@WORK"), 0);
    ASSERT_EQ(b.call(OP_ABORT_TRANSACTION), 0);
    EXPECT_EQ(file_bytes(f.path), before);
    EXPECT_EQ(every_walk(f.path), walks);
    // The open follows the file back to the first format: its next write upgrades it again.
    ASSERT_EQ(b.insert("KEPT.TXT@WORK"), 0);
    ASSERT_EQ(b.close(), 0);
    EXPECT_EQ(format_of(f.path), "2");
    std::vector<std::string> names = walk(f.path, KEY_NAME_EXT_LABEL);
    EXPECT_EQ(std::count(names.begin(), names.end(), "KEPT.TXT@WORK"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "GONE.TXT@WORK"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, UpgradeMoment,
    ::testing::Values(
        Moment{"Begin", [](Block& b) { return b.call(OP_BEGIN_TRANSACTION); }, true},
        Moment{"BeginWaiting", [](Block& b) { return b.call(OP_BEGIN_TRANSACTION + pc::ENGINE_WAIT_BIAS); }, true},
        Moment{"InsertAlone", [](Block& b) { return b.insert("NEW.TXT@WORK"); }, true},
        Moment{"DeleteAlone",
               [](Block& b) {
                   std::string found;
                   uint16_t s = b.get(OP_GET_FIRST, KEY_LABEL, &found);
                   return s ? s : b.call(OP_DELETE, KEY_LABEL);
               },
               true},
        Moment{"EveryWalk",
               [](Block& b) {
                   uint16_t s = 0;
                   for (int16_t k = 0; k < 4 && s == 0; ++k) s = walk_all(b, k);
                   return s;
               },
               false},
        Moment{"GetEqualAndGreater",
               [](Block& b) {
                   std::string found;
                   uint16_t s = b.get(OP_GET_EQUAL, KEY_LABEL, &found, label_key("WORK"));
                   return s ? s : b.get(OP_GET_GREATER, KEY_LABEL, &found, label_key("GAMES"));
               },
               false}),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

TEST(EngineUpgrade, AReadOnlyFileIsReadAndNeverUpgraded) {
    FixtureCopy f;
    std::string before = file_bytes(f.path);
    ASSERT_TRUE(make_unwritable(f.path)) << "this host cannot make a file unwritable";
    std::vector<std::string> walks = every_walk(f.path);
    EXPECT_EQ(walks.size(), 40u);
    Block b;
    ASSERT_EQ(b.open(f.path), 0);
    EXPECT_EQ(b.call(OP_BEGIN_TRANSACTION), pc::ENGINE_READ_ONLY);
    EXPECT_EQ(b.insert("NEW.TXT@WORK"), pc::ENGINE_READ_ONLY);
    ASSERT_EQ(b.close(), 0);
    make_writable(f.path);
    EXPECT_EQ(file_bytes(f.path), before);
}

// Another open of the same file, made before the upgrade, goes on reading and writing after it.
TEST(EngineUpgrade, AnOpenFromBeforeTheUpgradeWritesTheNewLayout) {
    FixtureCopy f;
    Block early, upgrader;
    ASSERT_EQ(early.open(f.path), 0);
    std::string found;
    ASSERT_EQ(early.get(OP_GET_FIRST, KEY_NAME_EXT_LABEL, &found), 0);
    EXPECT_EQ(found, "BUDGET.WK1@WORK");
    ASSERT_EQ(upgrader.open(f.path), 0);
    ASSERT_EQ(upgrader.insert("AAA.TXT@WORK"), 0);
    ASSERT_EQ(format_of(f.path), "2");
    ASSERT_EQ(early.get(OP_GET_NEXT, KEY_NAME_EXT_LABEL, &found), 0);
    EXPECT_EQ(found, "DOOM.EXE@GAMES");
    ASSERT_EQ(early.insert("ZZZ.TXT@WORK"), 0);
    ASSERT_EQ(early.call(OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(early.insert("YYY.TXT@WORK"), 0);
    ASSERT_EQ(early.call(OP_END_TRANSACTION), 0);
    ASSERT_EQ(early.close(), 0);
    ASSERT_EQ(upgrader.close(), 0);
    std::vector<std::string> names = walk(f.path, KEY_NAME_EXT_LABEL);
    EXPECT_EQ(names.front(), "AAA.TXT@WORK");
    EXPECT_EQ(names.back(), "ZZZ.TXT@WORK");
    EXPECT_EQ(names.size(), 13u);
    EXPECT_EQ(rows(f.path, "SELECT id FROM records WHERE id > 10"), (std::vector<std::string>{"13", "14", "15"}));
}

// The upgrade's SQLite work counted in steps of its virtual machine, so that it can be cut at
// any fraction of the way.
struct Interrupt {
    long at;  // the step that fails; 0: never
    long count = 0;
};

int interrupt_at(void* context) {
    Interrupt& i = *static_cast<Interrupt*>(context);
    return ++i.count == i.at;
}

// The upgrade in a write transaction of its own, rolled back when any step of it fails.
int upgrade_with_interrupt(const std::string& path, Interrupt& interrupt, int& format) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_progress_handler(db, 1, interrupt_at, &interrupt);
    format = pc::FORMAT_STORED_KEYS;
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = pc::upgrade_file_format(db, catalog_file_layout(), format);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    return rc;
}

TEST(EngineUpgrade, AnUpgradeCutShortAnywhereLeavesTheFileAsItWas) {
    long total = 0;
    {
        FixtureCopy f;
        Interrupt never{0};
        int format = 0;
        ASSERT_EQ(upgrade_with_interrupt(f.path, never, format), SQLITE_OK);
        EXPECT_EQ(format, pc::FORMAT_COMPUTED_KEYS);
        total = never.count;
    }
    ASSERT_GT(total, 100);
    std::string original = file_bytes(fixture);
    std::vector<std::string> walks;
    {
        FixtureCopy f;
        walks = every_walk(f.path);
    }
    for (long at : {1L, total / 10, total / 4, total / 2, total * 3 / 4, total * 9 / 10, total - 1}) {
        SCOPED_TRACE("cut at step " + std::to_string(at) + " of " + std::to_string(total));
        FixtureCopy f;
        Interrupt cut{at};
        int format = 0;
        EXPECT_EQ(upgrade_with_interrupt(f.path, cut, format), SQLITE_INTERRUPT);
        EXPECT_EQ(file_bytes(f.path), original);
        EXPECT_FALSE(exists(f.path + "-wal"));
        EXPECT_EQ(every_walk(f.path), walks);
    }
}

// The file's own SQL for a trigger, with a statement of a crafted file's after it: the upgrade runs
// the trigger's statement alone, or nothing.
TEST(EngineUpgrade, RunsNoStatementACraftedSchemaAddsAfterAnObjectsOwn) {
    FixtureCopy f;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA writable_schema = ON;"
                           "UPDATE sqlite_schema SET sql = sql || '; CREATE TABLE crafted(x)' WHERE name = 'deep_disk_gone'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Block b;
    uint16_t opened = b.open(f.path);
    if (opened == 0) {
        EXPECT_NE(b.call(OP_BEGIN_TRANSACTION), 0);
        b.close();
    }
    EXPECT_EQ(rows(f.path, "SELECT count(*) FROM sqlite_schema WHERE name = 'crafted'"), std::vector<std::string>{"0"});
    EXPECT_EQ(format_of(f.path), "1");
}

TEST(EngineUpgrade, ANewFileHasTheCurrentLayout) {
    TempDir dir;
    std::string path = dir.at("new.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    EXPECT_EQ(format_of(path), "2");
    EXPECT_EQ(rows(path, "SELECT group_concat(name) FROM pragma_table_xinfo('records') WHERE hidden = 2"),
              std::vector<std::string>{"key0,key1,key2,key3"});
}

}  // namespace
