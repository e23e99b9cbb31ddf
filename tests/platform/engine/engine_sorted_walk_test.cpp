// Long Get Next walks that go on through one sorted read of the rest of their order: each script
// of operations gives the same statuses, records and key values as the index walk alone gives on
// the same file, and the walks in an order far from the table's are the ones that switch. The
// engine's page cache is cut to its least so that a file of 20,000 records behaves as a large one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine_test_support.h"
#include "platform/engine/record_engine_database.h"
#include "platform/engine/record_engine_walk_sort.h"

namespace {

namespace fs = std::filesystem;

constexpr int RECORDS = 20000;
constexpr int RECORDS_PER_LABEL = 100;
const char* const EXTENSIONS[] = {"TXT", "EXE", "COM", "", "DOC", "C"};

// Bytes a name may hold that sort differently as signed characters or as text up to a NUL.
const char ODD_BYTES[] = {'\x00', '\x01', '\x7F', '\x80', '\xE9', '\xFF'};

// Disks added one after another, names spread over the alphabet and repeated across disks, some
// with odd bytes, and now and then the same entry twice on a disk (duplicates on every key).
std::vector<std::string> fixture_records() {
    std::vector<std::string> records;
    for (int i = 0; i < RECORDS; ++i) {
        if (i % 97 == 96) {
            records.push_back(records.back());
            continue;
        }
        char text[32];
        const char* ext = EXTENSIONS[(i * 5) % 6];
        std::snprintf(text, sizeof text, "N%05d%s%s@D%03d", (i * 7919) % 5003, *ext ? "." : "", ext,
                      i / RECORDS_PER_LABEL);
        std::string record = text;
        if (i % 13 == 0) record[1 + i % 5] = ODD_BYTES[i % 6];
        records.push_back(record);
    }
    return records;
}

// The file is made once and copied for each run.
const std::string& fixture_file() {
    static TempDir dir;
    static const std::string path = [] {
        std::string p = dir.at("fixture.dbf");
        if (pc::engine_create(p.c_str(), catalog_file_layout()) != 0) std::abort();
        Block b;
        if (b.open(p) != 0 || b.call(OP_BEGIN_TRANSACTION) != 0) std::abort();
        for (const std::string& r : fixture_records())
            if (b.insert(r) != 0) std::abort();
        if (b.call(OP_END_TRANSACTION) != 0 || b.close() != 0) std::abort();
        return p;
    }();
    return path;
}

// Whether the statement the walk is stepping is the sorted one (the only one with a sort).
bool walk_is_sorted(const Block& b) {
    sqlite3* db = pc::engine_database(b.bytes);
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
        if (sqlite3_stmt_busy(st) && sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 0) > 0) return true;
    return false;
}

enum Kind { FIRST, NEXT, EQUAL, GREATER, INSERT, DELETE, IDLE, OTHER_INSERT, BEGIN, END, UNKNOWN };
struct Op {
    Kind kind;
    int16_t key = 0;
    int count = 1;              // Get Next: how many
    const char* text = nullptr;  // Get Equal, Get Greater: the record whose key value is given; Insert: the record
};

struct Outcome {
    std::vector<std::string> trace;  // one line per call: status, record, key value
    bool sorted = false;             // the walk went on sorted at some step
};

class SortedWalk : public testing::Test {
protected:
    void SetUp() override { saved = pc::walk_sort_tuning(); }
    void TearDown() override { pc::walk_sort_tuning() = saved; }

    // The script on a fresh copy of the fixture (or of `source`, changed by `sql` first);
    // `sorting` lets long walks switch after `steps` (and an eighth of the file), as a file many
    // times the cache would.
    Outcome run(const std::vector<Op>& script, bool sorting, const std::string& source = fixture_file(),
                const char* sql = nullptr, int64_t steps = 16) {
        int64_t misses = pc::walk_sort_tuning().misses_per_100_steps;
        pc::walk_sort_tuning() = saved;
        pc::walk_sort_tuning().min_steps = sorting ? steps : INT64_MAX;
        pc::walk_sort_tuning().misses_per_100_steps = misses;
        TempDir dir;
        std::string path = dir.at("dsklog.dbf");
        fs::copy_file(source, path);
        if (sql) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        Block b, other;
        EXPECT_EQ(b.open(path), 0);
        EXPECT_EQ(other.open(path), 0);
        sqlite3_exec(pc::engine_database(b.bytes), "PRAGMA cache_size = 10", nullptr, nullptr, nullptr);
        Outcome r;
        for (const Op& op : script) {
            for (int i = 0; i < op.count; ++i) {
                r.trace.push_back(call(b, other, op));
                r.sorted = r.sorted || walk_is_sorted(b);
            }
        }
        EXPECT_EQ(other.close(), 0);
        EXPECT_EQ(b.close(), 0);
        return r;
    }

    static std::string call(Block& b, Block& other, const Op& op) {
        uint16_t operation = 0;
        switch (op.kind) {
        case FIRST: operation = OP_GET_FIRST; break;
        case NEXT: operation = OP_GET_NEXT; break;
        case EQUAL: operation = OP_GET_EQUAL; break;
        case GREATER: operation = OP_GET_GREATER; break;
        case INSERT: return "insert " + std::to_string(b.insert(op.text, op.key));
        case DELETE: return "delete " + std::to_string(b.call(OP_DELETE));
        case IDLE: pc::engine_idle(); return "idle";
        case OTHER_INSERT: return "other insert " + std::to_string(other.insert(op.text, op.key));
        case BEGIN: return "begin " + std::to_string(b.call(OP_BEGIN_TRANSACTION));
        case END: return "end " + std::to_string(b.call(OP_END_TRANSACTION));
        case UNKNOWN: return "unknown " + std::to_string(b.call(7, op.key));
        }
        uint8_t record[CATALOG_RECORD_SIZE] = {};
        uint16_t length = sizeof record;
        char key[256] = {};
        if (op.text) {
            std::string value = catalogue_key(op.text, op.key);
            std::memcpy(key, value.data(), value.size());
        }
        uint16_t status = pc::engine_call(operation, b.bytes, record, &length, key, op.key);
        std::string line = std::to_string(status);
        if (status == 0) line += " " + record_text(record) + " [" + std::string(key, 22) + "]";
        return line;
    }

    pc::WalkSortTuning saved{};
};

TEST_F(SortedWalk, WholeWalksGiveEveryRecordInKeyThenInsertionOrder) {
    std::vector<std::string> records = fixture_records();
    for (int16_t key = 0; key < 4; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        std::vector<std::string> keys;
        std::vector<int> order;
        for (const std::string& r : records) {
            order.push_back(static_cast<int>(keys.size()));
            keys.push_back(catalogue_key(r, key));
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        std::vector<std::string> expected;
        for (int i : order) expected.push_back(records[i]);
        Outcome sorted = run({{FIRST, key}, {NEXT, key, RECORDS + 2}}, true);
        std::vector<std::string> got;
        for (const std::string& line : sorted.trace)
            if (line[0] == '0') got.push_back(line.substr(2, line.find(" [") - 2));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(sorted.trace.back(), "9");  // and the end stays the end
        EXPECT_EQ(sorted.trace, run({{FIRST, key}, {NEXT, key, RECORDS + 2}}, false).trace);
        // Only the walks whose records lie far apart in the table switch.
        EXPECT_EQ(sorted.sorted, key == KEY_NAME_EXT_LABEL || key == KEY_EXT_NAME_LABEL);
    }
}

struct ScriptCase {
    const char* name;
    std::vector<Op> script;
};

// Each goes past the switch (16 steps, then an eighth of the file: 2,500) before the operation
// it is about, and on to the end of the file.
const ScriptCase SCRIPTS[] = {
    {"DeleteThenGoOn",
     {{FIRST, 1}, {NEXT, 1, 3000}, {DELETE}, {NEXT, 1, 3000}, {DELETE}, {DELETE}, {NEXT, 1, RECORDS}}},
    {"InsertThenGoOn",
     {{FIRST, 1},
      {NEXT, 1, 3000},
      {INSERT, 1, 1, "N04000.TXT@D999"},
      {NEXT, 1, 3000},
      {INSERT, 0, 1, "N00001.TXT@D999"},
      {NEXT, 1, 2},
      {NEXT, 0, 2},
      {FIRST, 3},
      {NEXT, 3, RECORDS}}},
    {"GetsOnThisAndOtherKeys",
     {{FIRST, 3},
      {NEXT, 3, 3000},
      {EQUAL, 3, 1, "N00006.EXE@D000"},
      {NEXT, 3, 3000},
      {GREATER, 1, 1, "N02500.TXT@D050"},
      {NEXT, 1, 3000},
      {NEXT, 3, 1},
      {UNKNOWN, 1},
      {NEXT, 1, 1},
      {FIRST, 0},
      {NEXT, 0, 10},
      {FIRST, 1},
      {NEXT, 1, RECORDS}}},
    {"WaitForTheUserThenGoOn", {{FIRST, 1}, {NEXT, 1, 3000}, {IDLE}, {NEXT, 1, 3000}, {IDLE}, {NEXT, 1, RECORDS}}},
    // Another writer's record, added in the middle of the walk behind its position, is not seen by
    // the walk (it reads the file as it was when it began) but is by the next one.
    {"AnotherWritersRecordWaitsForTheNextWalk",
     {{FIRST, 1},
      {NEXT, 1, 1000},
      {OTHER_INSERT, 1, 1, "N04999.TXT@D999"},
      {NEXT, 1, RECORDS},
      {EQUAL, 1, 1, "N04999.TXT@D999"},
      {NEXT, 1, 10}}},
    // Inside a transaction the walk stays on the index (a sorter out of room would roll the
    // transaction back); the one after it switches.
    {"InsideATransaction",
     {{BEGIN},
      {FIRST, 1},
      {NEXT, 1, 3000},
      {INSERT, 1, 1, "N04998.TXT@D999"},
      {NEXT, 1, 3000},
      {END},
      {NEXT, 1, RECORDS},
      {FIRST, 1},
      {NEXT, 1, RECORDS}}},
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class SortedWalkScripts : public SortedWalk, public testing::WithParamInterface<ScriptCase> {};

TEST_P(SortedWalkScripts, SameResultsAsTheIndexWalk) {
    Outcome index = run(GetParam().script, false);
    Outcome sorted = run(GetParam().script, true);
    EXPECT_TRUE(sorted.sorted);
    EXPECT_FALSE(index.sorted);
    ASSERT_EQ(sorted.trace.size(), index.trace.size());
    for (size_t i = 0; i < index.trace.size(); ++i) ASSERT_EQ(sorted.trace[i], index.trace[i]) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(Engine, SortedWalkScripts, testing::ValuesIn(SCRIPTS),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// Records whose bytes are text, not a blob (a damaged file, or another program's), have text key
// values, which every walk passes by: the sorted one too.
TEST_F(SortedWalk, RecordsOfTextAreLeftOutAlike) {
    const char* damage = "UPDATE records SET data = CAST(data AS TEXT) WHERE id % 7 = 0";
    for (int16_t key : {KEY_NAME_EXT_LABEL, KEY_EXT_NAME_LABEL}) {
        std::vector<Op> script = {{FIRST, key}, {NEXT, key, RECORDS}};
        Outcome sorted = run(script, true, fixture_file(), damage);
        EXPECT_TRUE(sorted.sorted);
        EXPECT_EQ(sorted.trace, run(script, false, fixture_file(), damage).trace);
    }
}

// A file of the engine's first format (key copies stored beside each record) is read sorted by
// those copies, as its indexes order them, also where a damaged file holds copies apart from the
// records' bytes; nothing is upgraded by reading.
TEST_F(SortedWalk, FirstFormatFileWalksSortedAlike) {
    pc::walk_sort_tuning().misses_per_100_steps = 0;  // its ten records fit any cache
    std::string source = std::string(ENGINE_FIXTURES) + "/earlier_layout.dbf";
    const char* copies_apart = "UPDATE records SET key0 = key2, key1 = key3, key2 = key1, key3 = key0";
    for (const char* damage : {static_cast<const char*>(nullptr), copies_apart}) {
        for (int16_t key = 0; key < 4; ++key) {
            std::vector<Op> script = {{FIRST, key}, {NEXT, key, 12}};
            SCOPED_TRACE("key " + std::to_string(key) + (damage ? ", copies apart" : ""));
            Outcome sorted = run(script, true, source, damage, 2);
            EXPECT_TRUE(sorted.sorted);
            EXPECT_EQ(sorted.trace, run(script, false, source, damage).trace);
        }
    }
}

// Where the sorter has no room for its temporary files the walk goes on through the index, and
// a transaction it is part of keeps what it wrote before.
TEST_F(SortedWalk, NoRoomForTheSorterLeavesTheIndexWalk) {
    SmallFileSystem full("64k");
    if (!full.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    full.fill();
    const std::vector<Op> scripts[] = {
        {{FIRST, 1}, {NEXT, 1, RECORDS + 1}},
        {{BEGIN},
         {INSERT, 1, 1, "N04997.TXT@D999"},
         {FIRST, 1},
         {NEXT, 1, RECORDS + 2},
         {INSERT, 1, 1, "N04996.TXT@D999"},
         {END},
         {EQUAL, 1, 1, "N04997.TXT@D999"},
         {EQUAL, 1, 1, "N04996.TXT@D999"}},
    };
    for (const std::vector<Op>& script : scripts) {
        sqlite3_temp_directory = sqlite3_mprintf("%s", full.dir.path.c_str());
        Outcome sorted = run(script, true);
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = nullptr;
        EXPECT_FALSE(sorted.sorted);
        EXPECT_EQ(sorted.trace, run(script, false).trace);
    }
}

}  // namespace
