// libFuzzer target for the record engine on a catalogue file of any bytes: each input is written
// to a file and opened; when it opens, every key is walked (Get First, Get Next to the end, within
// a bound) and looked up (Get Equal, Get Greater), then written to: Begin (which upgrades a file
// of the engine's first format) and End, Begin, an Insert and Abort, and an Insert alone. Besides
// the sanitizers, the checks below trap when a result breaks the engine's promises (a found record
// is the file's record length, a walk that goes on sorted after two steps finds the records the
// index walk finds in a file whose indexes agree with its table, the upgrade keeps the records,
// an aborted transaction leaves the walk as it was, an Insert that worked adds one record to the
// walk; each when the walks went to the end of the file without an error, since a damaged file
// may fail a read anywhere).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/record_engine.h"
#include "platform/engine/record_engine_database.h"
#include "platform/engine/record_engine_walk_sort.h"

namespace {

using namespace pc;

constexpr int MAX_WALK = 4096;
constexpr uint16_t RECORD_BUFFER = 4096;

void check(bool promise) {
    if (!promise) __builtin_trap();
}

const std::string& file_path() {
    static const std::string path = [] {
        char folder[] = "/tmp/catalogue-fuzz-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/fuzz.dbf";
    }();
    return path;
}

void remove_files(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

struct Open {
    uint8_t block[128] = {};
    uint8_t record[RECORD_BUFFER];
    uint8_t key[MAX_KEY_LENGTH + 1];
    uint16_t length = 0;
    uint16_t record_length = 0;  // of the last record found

    uint16_t call(uint16_t op, int16_t k) {
        length = RECORD_BUFFER;
        uint16_t status = engine_call(op, block, record, &length, key, k);
        if (status == ENGINE_OK && (op == ENGINE_GET_FIRST || op == ENGINE_GET_NEXT || op == ENGINE_GET_EQUAL ||
                                    op == ENGINE_GET_GREATER)) {
            check(record_length == 0 || length == record_length);
            record_length = length;
        }
        return status;
    }
    // The records of key k in order, as bytes, and whether the walk came to the end of the file
    // (not to an error or the bound).
    std::vector<std::string> walk(int16_t k, bool* whole = nullptr) {
        std::vector<std::string> out;
        uint16_t s = call(ENGINE_GET_FIRST, k);
        for (; s == ENGINE_OK && out.size() < MAX_WALK; s = call(ENGINE_GET_NEXT, k))
            out.emplace_back(reinterpret_cast<char*>(record), length);
        if (whole) *whole = s == ENGINE_END_OF_FILE;
        return out;
    }
    uint16_t insert() {
        if (record_length == 0) return ENGINE_INVALID_OPERATION;
        std::memset(record, 'F', record_length);
        length = record_length;
        return engine_call(ENGINE_INSERT, block, record, &length, key, 0);
    }
};

// Whether SQLite finds the file whole, every index agreeing with the table: a damaged index
// gives its own order, which a sorted read of the table need not follow, and a damaged file may
// fail its commit.
bool whole_file(const uint8_t* block) {
    sqlite3_stmt* st = nullptr;
    bool whole = sqlite3_prepare_v2(engine_database(block), "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_ROW &&
                 std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0;
    sqlite3_finalize(st);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = file_path();
    remove_files(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Open o;
    if (engine_call(ENGINE_OPEN, o.block, nullptr, nullptr, const_cast<char*>(path.c_str()), 0) != ENGINE_OK) return 0;
    const WalkSortTuning tuning = walk_sort_tuning();
    bool consistent = whole_file(o.block);
    for (int16_t k = 0; k < MAX_KEY_PATHS; ++k) {
        bool whole = false, whole_sorted = false;
        walk_sort_tuning() = {2, INT64_MAX, 0};
        std::vector<std::string> sorted = o.walk(k, &whole_sorted);
        walk_sort_tuning() = tuning;
        std::vector<std::string> records = o.walk(k, &whole);
        if (consistent && whole && whole_sorted) check(sorted == records);
        if (!records.empty()) {
            std::memcpy(o.record, records.back().data(), records.back().size());
            o.call(ENGINE_GET_EQUAL, k);
            o.call(ENGINE_GET_GREATER, k);
        }
    }
    // The first Begin upgrades a file of the first format: the same records after it, in the order
    // of their own bytes (a crafted file's stored key copies may have put them otherwise).
    bool whole = false, whole_after = false;
    std::vector<std::string> before = o.walk(0, &whole);
    if (o.call(ENGINE_BEGIN_TRANSACTION, 0) == ENGINE_OK) {
        // Committing may find the damage a read did not (SQLite then rolls back): the End fails,
        // the transaction is over and the records are as they were. A whole file commits.
        uint16_t ended = o.call(ENGINE_END_TRANSACTION, 0);
        check(ended == ENGINE_OK || (!consistent && o.call(ENGINE_END_TRANSACTION, 0) == ENGINE_NO_TRANSACTION));
        std::vector<std::string> after = o.walk(0, &whole_after);
        if (whole && whole_after) {
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            check(after == before);
        }
        before = o.walk(0, &whole);
    }
    if (o.call(ENGINE_BEGIN_TRANSACTION, 0) == ENGINE_OK) {
        o.insert();
        check(o.call(ENGINE_ABORT_TRANSACTION, 0) == ENGINE_OK);
        std::vector<std::string> after = o.walk(0, &whole_after);
        if (whole && whole_after) check(after == before);
    }
    bool inserted = o.insert() == ENGINE_OK;
    std::vector<std::string> after = o.walk(0, &whole_after);
    if (inserted && whole && whole_after) check(after.size() == before.size() + 1);
    engine_call(ENGINE_CLOSE, o.block, nullptr, nullptr, nullptr, 0);
    return 0;
}
