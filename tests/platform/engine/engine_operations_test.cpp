// Sequences of operations on a catalogue file and what each returns: statuses, the records found,
// the key values handed back, and what the file holds afterwards (also after closing it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "engine_test_support.h"

namespace {

// The table-driven test inserts a case's records, closes and reopens the file, and plays the
// case's steps through the engine's single call entry. Each step is judged by its status and,
// after a successful Get or Insert, by the bytes in the key buffer. The position block is shared
// by the steps of a case, so what a step returns depends on the ones before it. The file is then
// closed and read again from disk. The separate tests after it cover unique keys, blocks that name
// no open file, the number of open files, record ids, and when commits reach the main file.
constexpr uint16_t OP_UNKNOWN_3 = 3, OP_UNKNOWN_7 = 7, OP_UNKNOWN_99 = 99;

// A step that expects status 0 from a Get has to name its record in `found`, because run_step
// compares the two without a null check. With another expected status `found` stays null and is
// not read.
struct Step {
    uint16_t op;
    int16_t key;
    const char* arg;      // Insert: the record; Get Equal, Get Greater: the label looked for
    uint16_t status;
    const char* found;    // the record a Get returns
    uint16_t length = CATALOG_RECORD_SIZE;  // the data length passed
};

struct OperationsCase {
    const char* name;
    std::vector<const char*> records;  // inserted first, in this order, on key 0
    std::vector<Step> steps;
    std::vector<const char*> after;    // every record at the end, in key 1 order
};

// Get First and Get Next take no value, so `arg` is null and run_step leaves only its filler in
// the key buffer.
Step get(uint16_t op, int16_t key, uint16_t status, const char* found = nullptr) {
    return {op, key, nullptr, status, found};
}
// The key is fixed to KEY_LABEL because run_step fills the buffer with a label. Steps that need
// another key number are written out as braces in the table.
Step get_with(uint16_t op, const char* label, uint16_t status, const char* found = nullptr) {
    return {op, KEY_LABEL, label, status, found};
}
// For operations judged by status alone: run_step returns before it looks at a record or a key
// value.
Step act(uint16_t op, uint16_t status) { return {op, 0, nullptr, status, nullptr}; }
// The key number decides which order the position stands in afterwards: after an insert on
// KEY_NAME_EXT_LABEL, Get Next works on that key and gives 8 on KEY_LABEL.
Step insert(const char* record, uint16_t status, int16_t key = KEY_LABEL) {
    return {OP_INSERT, key, record, status, nullptr};
}
// The step is taken by value, so only the copy placed in the table gets the other length.
Step with_length(Step s, uint16_t length) {
    s.length = length;
    return s;
}

// The statuses, as the steps use them: 1 unknown operation, 4 no record with that value, 6 key
// number outside the file, 8 no position to work from, 9 end of the file, 22 wrong data length, 37
// Begin inside a transaction, 39 End or Abort outside one. Labels compare whole: Get Greater on
// DISK10 finds D.TXT@DISK2, since DISK1 < DISK10 < DISK2. Equal labels keep insertion order, so
// B.TXT@L1, inserted last, stands behind C.TXT@L1 and Get Next goes on to E.TXT@L2.
const OperationsCase CASES[] = {
    {"GetNextAfterDeleteFindsTheFollowingRecord",
     {"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK1", "D.TXT@DISK2"},
     {get_with(OP_GET_EQUAL, "DISK1", 0, "A.TXT@DISK1"), act(OP_DELETE, 0),
      get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@DISK1"), act(OP_DELETE, 0),
      get(OP_GET_NEXT, KEY_LABEL, 0, "C.TXT@DISK1"), act(OP_DELETE, 0),
      get(OP_GET_NEXT, KEY_LABEL, 0, "D.TXT@DISK2"), get(OP_GET_NEXT, KEY_LABEL, 9)},
     {"D.TXT@DISK2"}},
    {"DuplicatesOfKey0StayInInsertionOrder",
     {"C.TXT@LIB", "A.TXT@LIB", "Z.TXT@GAMES", "B.TXT@LIB"},
     {get(OP_GET_FIRST, KEY_LABEL, 0, "Z.TXT@GAMES"), get(OP_GET_NEXT, KEY_LABEL, 0, "C.TXT@LIB"),
      get(OP_GET_NEXT, KEY_LABEL, 0, "A.TXT@LIB"), get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@LIB"),
      get(OP_GET_NEXT, KEY_LABEL, 9), get_with(OP_GET_EQUAL, "LIB", 0, "C.TXT@LIB")},
     {"A.TXT@LIB", "B.TXT@LIB", "C.TXT@LIB", "Z.TXT@GAMES"}},
    {"GetGreaterSkipsEveryDuplicateOfTheLabel",
     {"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK1", "D.TXT@DISK2", "E.TXT@DISK2", "F.TXT@DISK3"},
     {get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@DISK1"), get_with(OP_GET_GREATER, "DISK1", 0, "D.TXT@DISK2"),
      get(OP_GET_NEXT, KEY_LABEL, 0, "E.TXT@DISK2"), get_with(OP_GET_GREATER, "DISK2", 0, "F.TXT@DISK3"),
      get_with(OP_GET_GREATER, "DISK3", 9), get(OP_GET_NEXT, KEY_LABEL, 8),
      get_with(OP_GET_GREATER, "DISK0", 0, "A.TXT@DISK1"), get_with(OP_GET_GREATER, "DISK10", 0, "D.TXT@DISK2")},
     {"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK1", "D.TXT@DISK2", "E.TXT@DISK2", "F.TXT@DISK3"}},
    {"GetEqualMatchesAllElevenCharacters",
     {"X.DAT@DATA1", "Y.DAT@DATA", "P.DOC@ARCHIVE_001", "Q.DOC@ARCHIVE_002"},
     {get_with(OP_GET_EQUAL, "DAT", 4), get_with(OP_GET_EQUAL, "DATA", 0, "Y.DAT@DATA"),
      get(OP_GET_NEXT, KEY_LABEL, 0, "X.DAT@DATA1"), get_with(OP_GET_EQUAL, "DATA1", 0, "X.DAT@DATA1"),
      get_with(OP_GET_EQUAL, "ARCHIVE_002", 0, "Q.DOC@ARCHIVE_002"),
      get_with(OP_GET_EQUAL, "ARCHIVE_001", 0, "P.DOC@ARCHIVE_001"), get_with(OP_GET_EQUAL, "ARCHIVE", 4),
      get_with(OP_GET_EQUAL, "data", 4)},
     {"P.DOC@ARCHIVE_001", "Q.DOC@ARCHIVE_002", "X.DAT@DATA1", "Y.DAT@DATA"}},
    {"ListingKeysOrderByTheirSegments",
     {"README@D2", "B.COM@D1", "A.TXT@D2", "A.TXT@D1", "C.BAT@D1"},
     {get(OP_GET_FIRST, KEY_LABEL_NAME_EXT, 0, "A.TXT@D1"), get(OP_GET_NEXT, KEY_LABEL_NAME_EXT, 0, "B.COM@D1"),
      get(OP_GET_NEXT, KEY_LABEL_NAME_EXT, 0, "C.BAT@D1"), get(OP_GET_NEXT, KEY_LABEL_NAME_EXT, 0, "A.TXT@D2"),
      get(OP_GET_NEXT, KEY_LABEL_NAME_EXT, 0, "README@D2"), get(OP_GET_NEXT, KEY_LABEL_NAME_EXT, 9),
      get(OP_GET_FIRST, KEY_EXT_NAME_LABEL, 0, "README@D2"), get(OP_GET_NEXT, KEY_EXT_NAME_LABEL, 0, "C.BAT@D1"),
      get(OP_GET_NEXT, KEY_EXT_NAME_LABEL, 0, "B.COM@D1"), get(OP_GET_NEXT, KEY_EXT_NAME_LABEL, 0, "A.TXT@D1"),
      get(OP_GET_NEXT, KEY_EXT_NAME_LABEL, 0, "A.TXT@D2"), get(OP_GET_NEXT, KEY_EXT_NAME_LABEL, 9)},
     {"A.TXT@D1", "A.TXT@D2", "B.COM@D1", "C.BAT@D1", "README@D2"}},
    {"EmptyFile",
     {},
     {get(OP_GET_FIRST, KEY_LABEL, 9), get(OP_GET_FIRST, KEY_EXT_NAME_LABEL, 9), get_with(OP_GET_EQUAL, "DISK1", 4),
      get_with(OP_GET_GREATER, "DISK1", 9), get(OP_GET_NEXT, KEY_LABEL, 8), act(OP_DELETE, 8)},
     {}},
    {"EndOfFileStaysTheEnd",
     {"A.TXT@L"},
     {get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L"), get(OP_GET_NEXT, KEY_LABEL, 9), get(OP_GET_NEXT, KEY_LABEL, 9),
      act(OP_DELETE, 8), insert("B.TXT@L", 0), get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L"),
      get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@L"), get(OP_GET_NEXT, KEY_LABEL, 9)},
     {"A.TXT@L", "B.TXT@L"}},
    {"GetNextNeedsAPositionOnTheSameKey",
     {"A.TXT@L", "B.TXT@L"},
     {get(OP_GET_NEXT, KEY_LABEL, 8), get(OP_GET_FIRST, KEY_NAME_EXT_LABEL, 0, "A.TXT@L"),
      get(OP_GET_NEXT, KEY_LABEL, 8), get(OP_GET_NEXT, KEY_NAME_EXT_LABEL, 0, "B.TXT@L"),
      get_with(OP_GET_EQUAL, "NONE", 4), get(OP_GET_NEXT, KEY_NAME_EXT_LABEL, 8)},
     {"A.TXT@L", "B.TXT@L"}},
    {"KeyNumbersOutsideTheFile",
     {"A.TXT@L"},
     {get(OP_GET_FIRST, 4, 6), get(OP_GET_FIRST, -1, 6), get(OP_GET_NEXT, 9, 6), get_with(OP_GET_EQUAL, "L", 0, "A.TXT@L"),
      {OP_GET_EQUAL, 4, "L", 6, nullptr}, {OP_GET_GREATER, 5, "A", 6, nullptr}, insert("B.TXT@L", 6, 4),
      insert("B.TXT@L", 6, -1)},
     {"A.TXT@L"}},
    {"DataLengthMustHoldTheRecord",
     {"A.TXT@L", "B.TXT@L"},
     {with_length(get(OP_GET_FIRST, KEY_LABEL, 22), 39), get(OP_GET_NEXT, KEY_LABEL, 8),
      with_length(get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L"), 200), with_length(get(OP_GET_NEXT, KEY_LABEL, 22), 39),
      get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@L"), with_length(get_with(OP_GET_EQUAL, "L", 22), 0),
      with_length(insert("C.TXT@L", 22), 39), with_length(insert("C.TXT@L", 22), 41)},
     {"A.TXT@L", "B.TXT@L"}},
    {"InsertedRecordBecomesThePosition",
     {"A.TXT@L1", "C.TXT@L1", "E.TXT@L2"},
     {insert("B.TXT@L1", 0), get(OP_GET_NEXT, KEY_LABEL, 0, "E.TXT@L2"), insert("D.TXT@L1", 0, KEY_NAME_EXT_LABEL),
      get(OP_GET_NEXT, KEY_NAME_EXT_LABEL, 0, "E.TXT@L2"), get(OP_GET_NEXT, KEY_LABEL, 8)},
     {"A.TXT@L1", "B.TXT@L1", "C.TXT@L1", "D.TXT@L1", "E.TXT@L2"}},
    {"DeleteNeedsACurrentRecord",
     {"A.TXT@L", "B.TXT@M"},
     {act(OP_DELETE, 8), get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L"), act(OP_DELETE, 0), act(OP_DELETE, 8),
      get_with(OP_GET_EQUAL, "M", 0, "B.TXT@M"), get_with(OP_GET_EQUAL, "NONE", 4), act(OP_DELETE, 8)},
     {"B.TXT@M"}},
    {"AbortLeavesTheFileAsItWas",
     {"A.TXT@L", "B.TXT@L"},
     {act(OP_BEGIN_TRANSACTION, 0), insert("C.TXT@L", 0), get_with(OP_GET_EQUAL, "L", 0, "A.TXT@L"),
      act(OP_DELETE, 0), get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@L"), get(OP_GET_NEXT, KEY_LABEL, 0, "C.TXT@L"),
      act(OP_ABORT_TRANSACTION, 0), get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L"),
      get(OP_GET_NEXT, KEY_LABEL, 0, "B.TXT@L"), get(OP_GET_NEXT, KEY_LABEL, 9)},
     {"A.TXT@L", "B.TXT@L"}},
    {"EndKeepsTheTransactionsWork",
     {"A.TXT@L"},
     {act(OP_BEGIN_TRANSACTION, 0), insert("B.TXT@M", 0), get_with(OP_GET_EQUAL, "L", 0, "A.TXT@L"),
      act(OP_DELETE, 0), act(OP_END_TRANSACTION, 0), get(OP_GET_FIRST, KEY_LABEL, 0, "B.TXT@M")},
     {"B.TXT@M"}},
    {"TransactionCallsOutOfOrder",
     {"A.TXT@L"},
     {act(OP_END_TRANSACTION, 39), act(OP_ABORT_TRANSACTION, 39), act(OP_BEGIN_TRANSACTION, 0),
      act(OP_BEGIN_TRANSACTION, 37), insert("B.TXT@L", 0), act(OP_ABORT_TRANSACTION, 0), act(OP_END_TRANSACTION, 39)},
     {"A.TXT@L"}},
    {"UnknownOperations",
     {"A.TXT@L"},
     {act(OP_UNKNOWN_3, 1), act(OP_UNKNOWN_7, 1), act(OP_UNKNOWN_99, 1), get(OP_GET_FIRST, KEY_LABEL, 0, "A.TXT@L")},
     {"A.TXT@L"}},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of OperationsCase.
// Failure messages then show the name instead of the raw bytes of the struct.
void PrintTo(const OperationsCase& c, std::ostream* os) { *os << c.name; }

class Operations : public testing::TestWithParam<OperationsCase> {};

// Carries out one step and checks what it hands back. A failed ASSERT leaves only this function,
// so the caller has to ask for it before the next step.
void run_step(Block& block, const Step& s) {
    // The buffer is as long as the length passed, not as long as a record, so a step with length
    // 39 really offers 39 bytes.
    std::vector<uint8_t> data(s.length);
    CatalogRecord record{};
    if (s.op == OP_INSERT) {
        record = make_record(s.arg);
        // The smaller size bounds both buffers: at length 39 the record is cut short, and at 41
        // the extra byte stays zero.
        std::memcpy(data.data(), record.bytes, std::min<size_t>(s.length, CATALOG_RECORD_SIZE));
    }
    // The engine gets a pointer to the length and may change it, so it works on a copy and the
    // table stays as it is.
    uint16_t length = s.length;
    uint8_t key[256];
    // The filler marks bytes the engine has not written. The loop at the end relies on it to
    // notice a write past the key value.
    std::memset(key, 0xEE, sizeof key);
    // The `arg` of an Insert is a record, not a label, so it must not go into the key buffer. For
    // the Gets only the label's bytes are set and the filler stays behind them.
    if (s.arg && s.op != OP_INSERT) std::memcpy(key, label_key(s.arg).data(), DISK_LABEL_SIZE);
    uint16_t status = pc::engine_call(s.op, block.bytes, data.data(), &length, key, s.key);
    ASSERT_EQ(status, s.status);
    // What follows needs a record. The comparison relies on the numbering: the transaction
    // operations lie at or above OP_BEGIN_TRANSACTION, the Gets and Insert below it.
    if (status != 0 || s.op == OP_DELETE || s.op >= OP_BEGIN_TRANSACTION) return;

    // An Insert hands back the key value of the record just inserted, so its own argument is what
    // to expect.
    const char* found = s.op == OP_INSERT ? s.arg : s.found;
    if (s.op != OP_INSERT) {
        EXPECT_EQ(record_text(data.data()), found);
        // The length comes back as the record's size even when more was offered, as in the step
        // that passes 200.
        EXPECT_EQ(length, CATALOG_RECORD_SIZE);
    }
    // The key value comes back in the key buffer, and nothing after it is written.
    std::string expected = catalogue_key(found, s.key);
    // Built with an explicit size, so a zero byte inside the key value does not end the comparison
    // early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), expected.size()), expected);
    // ASSERT stops at the first changed byte; EXPECT could report an overrun once for each byte.
    for (size_t i = expected.size(); i < sizeof key; ++i) ASSERT_EQ(key[i], 0xEE) << "key buffer byte " << i;
}

// The records go in through one open and the steps run in a second one, since an Insert leaves a
// position behind. The first step of GetNextNeedsAPositionOnTheSameKey, a Get Next that expects 8,
// depends on that.
TEST_P(Operations, StatusesRecordsAndKeys) {
    const OperationsCase& c = GetParam();
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block block;
    ASSERT_EQ(block.open(path), 0);
    for (const char* r : c.records) ASSERT_EQ(block.insert(r), 0) << r;
    ASSERT_EQ(block.close(), 0);
    ASSERT_EQ(block.open(path), 0);  // the steps begin without a position
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        run_step(block, c.steps[i]);
        // Later steps build on the position this one should have left, so going on would only
        // report follow-on failures.
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(block.close(), 0);
    // Turned into strings so that the comparison is by content and not by pointer.
    std::vector<std::string> after(c.after.begin(), c.after.end());
    EXPECT_EQ(walk(path), after);
    // Closing the last connection takes the WAL back into the file: nothing was left open.
    EXPECT_EQ(directory_names(dir.path), std::vector<std::string>{"dsklog.dbf"});
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Engine, Operations, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<OperationsCase>& info) { return info.param.name; });

// A file whose only key allows no duplicates refuses a second record with the same key value.
TEST(EngineUniqueKey, DuplicateValueIsRefusedWithStatus5) {
    TempDir dir;
    std::string path = dir.at("unique.dbf");
    pc::FileLayout layout{};
    layout.record_length = CATALOG_RECORD_SIZE;
    layout.key_count = 2;
    // Only the first 8 bytes of the name count here: README.TXT and README.DOC have the same key
    // value, whatever their extensions and labels.
    layout.keys[0] = {1, {{FIELD_NAME, 8}}, false};
    layout.keys[1] = {1, {{FIELD_LABEL, 11}}, true};
    ASSERT_EQ(pc::engine_create(path.c_str(), layout), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    EXPECT_EQ(b.insert("README.TXT@DISK1"), 0);
    EXPECT_EQ(b.insert("README.DOC@DISK2"), 5);  // the same 8 name bytes
    // Shares the label DISK1 with the first record, which key 1 allows; its name differs, so key 0
    // accepts it too.
    EXPECT_EQ(b.insert("READ.ME@DISK1", 1), 0);
    EXPECT_EQ(b.close(), 0);
    // The refused README.DOC must have left nothing behind, in the records or in the order of key
    // 0.
    EXPECT_EQ(walk(path, 0), (std::vector<std::string>{"READ.ME@DISK1", "README.TXT@DISK1"}));
}

// Blocks that name no open file are refused, whatever they hold: never opened, garbage, closed,
// or left over from an earlier open of a slot that is in use again.
TEST(EnginePositionBlock, BlocksThatAreNotOpenGiveStatus3) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block zero, garbage, closed, reopened;
    std::memset(garbage.bytes, 0xFF, sizeof garbage.bytes);
    ASSERT_EQ(closed.open(path), 0);
    // Copied while the file is open, so the copy still holds the bytes of a valid open after the
    // original is closed.
    Block stale = closed;
    ASSERT_EQ(closed.close(), 0);
    ASSERT_EQ(reopened.open(path), 0);  // takes the slot that `stale` names
    // Gives a wrongly accepted call something to find or delete, so it would show in the checks
    // below.
    ASSERT_EQ(reopened.insert("A.TXT@L"), 0);
    // Pointers, so that the calls work on the blocks themselves and not on copies.
    for (Block* b : {&zero, &garbage, &closed, &stale}) {
        std::string found;
        EXPECT_EQ(b->get(OP_GET_FIRST, 0, &found), 3);
        EXPECT_EQ(b->insert("B.TXT@L"), 3);
        EXPECT_EQ(b->call(OP_DELETE), 3);
        EXPECT_EQ(b->call(OP_BEGIN_TRANSACTION), 3);
        EXPECT_EQ(b->close(), 3);
    }
    // The refused calls, Close through `stale` among them, must not have touched the open that now
    // has the slot.
    std::string found;
    EXPECT_EQ(reopened.get(OP_GET_FIRST, 0, &found), 0);
    EXPECT_EQ(found, "A.TXT@L");
    EXPECT_EQ(reopened.close(), 0);
    EXPECT_EQ(walk(path), std::vector<std::string>{"A.TXT@L"});
}

// Each open has a slot; when all are taken, Open says so, and a Close frees one again.
TEST(EnginePositionBlock, TableOfOpenFilesHasAnEnd) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    // One more than the table holds, so that the last block is the one refused.
    std::vector<Block> blocks(33);
    int opened = 0;
    while (opened < 33 && blocks[opened].open(path) == 0) ++opened;
    EXPECT_EQ(opened, 32);
    EXPECT_EQ(blocks[32].open(path), 86);
    EXPECT_EQ(blocks[0].close(), 0);
    EXPECT_EQ(blocks[32].open(path), 0);
    // Block 0 was closed above and its slot went to block 32, so the closing starts at 1.
    for (int i = 1; i < 33; ++i) EXPECT_EQ(blocks[i].close(), 0);
}

// A record id is never handed out again: a block still standing on a record that another block
// deleted must not delete the record inserted after it.
TEST(EngineRecordIds, DeletedRecordsIdIsNotReused) {
    // If a new record took the highest id plus one, A and B would have ids 1 and 2, and C would
    // get 2 again once B is deleted. The Delete through `stale`, which still stands on 2, would
    // then remove C.
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block stale, other;
    ASSERT_EQ(stale.open(path), 0);
    ASSERT_EQ(other.open(path), 0);
    ASSERT_EQ(other.insert("A.TXT@L"), 0);
    ASSERT_EQ(other.insert("B.TXT@L"), 0);
    std::string found;
    // Get Equal lands on A, the first of the two records with label L, and Get Next moves on to B.
    ASSERT_EQ(stale.get(OP_GET_EQUAL, KEY_LABEL, &found, label_key("L")), 0);
    ASSERT_EQ(stale.get(OP_GET_NEXT, KEY_LABEL, &found), 0);
    ASSERT_EQ(found, "B.TXT@L");  // the last record, with the highest id
    // The insert of B left `other` standing on it, so this deletes B without a Get.
    ASSERT_EQ(other.call(OP_DELETE), 0);
    ASSERT_EQ(other.insert("C.TXT@L"), 0);
    EXPECT_EQ(stale.call(OP_DELETE), 8);
    EXPECT_EQ(stale.close(), 0);
    EXPECT_EQ(other.close(), 0);
    EXPECT_EQ(walk(path), (std::vector<std::string>{"A.TXT@L", "C.TXT@L"}));
}

// The records of the file as it lies, without its write-ahead log: SQLite reads an immutable
// file alone.
int records_in_main_file(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Stays -1 when opening, preparing or stepping fails, so a failure is not taken for an empty
    // file.
    int count = -1;
    // The immutable parameter works only because SQLITE_OPEN_URI is passed below; without that
    // flag the whole string would be taken as a file name.
    std::string uri = "file:" + path + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
    // The statement has to go before its connection can close. Both calls accept null, so the
    // failure paths end here too.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}

// A command's commits stay in the log until the program waits for the user, and then go into the
// file; the wait after a command that wrote nothing has nothing to do.
TEST(EngineCheckpoint, CommitsGoIntoTheFileWhenTheProgramWaits) {
    TempDir dir;
    std::string path = dir.at("c.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    ASSERT_EQ(b.insert("A.TXT@DISK1"), 0);
    ASSERT_EQ(b.call(OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(b.insert("B.TXT@DISK1"), 0);
    ASSERT_EQ(b.insert("C.TXT@DISK2"), 0);
    ASSERT_EQ(b.call(OP_END_TRANSACTION), 0);
    // Two commits have been made, one of A alone and one of B and C, and neither is in the main
    // file yet. A count of 0 and not -1 also shows that the table itself is already there.
    EXPECT_EQ(records_in_main_file(path), 0);
    pc::engine_idle();
    EXPECT_EQ(records_in_main_file(path), 3);
    std::string found;
    ASSERT_EQ(b.get(OP_GET_FIRST, KEY_LABEL, &found), 0);
    pc::engine_idle();
    EXPECT_EQ(records_in_main_file(path), 3);
    ASSERT_EQ(b.close(), 0);
}

}  // namespace
