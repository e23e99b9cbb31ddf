// The operations of the record engine on the files of record_engine_files: each takes the caller's
// position block apart, works on the file it names and writes the new position back.
#include "platform/engine/record_engine.h"

#include <cstring>

#include "platform/engine/record_engine_connect.h"
#include "platform/engine/record_engine_files.h"
#include "platform/engine/record_engine_format.h"
#include "platform/engine/record_engine_walk_sort.h"

namespace pc {

namespace {

bool known_operation(uint16_t op) {
    switch (op) {
    case ENGINE_OPEN: case ENGINE_CLOSE: case ENGINE_INSERT: case ENGINE_DELETE: case ENGINE_GET_EQUAL:
    case ENGINE_GET_NEXT: case ENGINE_GET_GREATER: case ENGINE_GET_FIRST: case ENGINE_BEGIN_TRANSACTION:
    case ENGINE_END_TRANSACTION: case ENGINE_ABORT_TRANSACTION:
    case ENGINE_BEGIN_TRANSACTION + ENGINE_WAIT_BIAS: return true;
    default: return false;
    }
}

// Where a Get puts what it found.
struct Output {
    void* data;
    uint16_t* data_length;
    void* key;
};

// Takes the row the walk stands on: it becomes the position and is copied out.
uint16_t take_row(EngineFile& f, int16_t k, Position& pos, const Output& out) {
    sqlite3_stmt* st = f.walk;
    sqlite3_int64 id = sqlite3_column_int64(st, 0);
    const void* record = sqlite3_column_blob(st, 1);
    int record_length = sqlite3_column_bytes(st, 1);
    if (record_length != f.layout.record_length) {
        end_walk(f);
        return ENGINE_IO_ERROR;
    }
    std::memcpy(out.data, record, record_length);
    *out.data_length = static_cast<uint16_t>(record_length);
    int key_length = f.key_lengths[k];
    cut_key_value(f.layout.keys[k], static_cast<const uint8_t*>(record), pos.key_value);
    if (out.key) std::memcpy(out.key, pos.key_value, key_length);
    pos.key_number = k;
    pos.state = POSITION_ON_RECORD;
    pos.record_id = id;
    pos.key_length = static_cast<uint8_t>(key_length);
    f.walk_id = id;
    return ENGINE_OK;
}

// Makes `st`, one of key k's statements, the walk, from `value` (and past record `after_id`).
void start_walk(EngineFile& f, sqlite3_stmt* st, int16_t k, const uint8_t* value, int length,
                sqlite3_int64 after_id) {
    end_walk(f);
    sqlite3_bind_blob(st, 1, value, length, SQLITE_TRANSIENT);
    if (st == f.equal_after[k]) sqlite3_bind_int64(st, 2, after_id);
    f.walk = st;
    f.walk_key = k;
    watch_new_walk(f);
}

// What a step of the walk gave: the row it stands on, or the walk's end.
uint16_t take_step(EngineFile& f, int16_t k, int rc, Position& pos, const Output& out) {
    if (rc == SQLITE_ROW) return take_row(f, k, pos, out);
    end_walk(f);
    if (rc == SQLITE_DONE) return ENGINE_END_OF_FILE;
    return status_of_sqlite(rc);
}

// One step of the walk. With `go_on`, a walk through the duplicates of the position's value goes
// on with the greater values when they run out.
uint16_t step_walk(EngineFile& f, int16_t k, bool go_on, Position& pos, const Output& out) {
    int rc = sqlite3_step(f.walk);
    if (rc == SQLITE_DONE && go_on && f.walk == f.equal_after[k]) {
        start_walk(f, f.greater[k], k, pos.key_value, pos.key_length, 0);
        rc = sqlite3_step(f.walk);
    }
    return take_step(f, k, rc, pos, out);
}

// Binds to ?1 of `st` the key value record `id` has in key k's index: the one cut from the record,
// except in a damaged file of the first format, whose stored copy may differ or not be a blob.
bool bind_index_key(EngineFile& f, int16_t k, sqlite3_int64 id, sqlite3_stmt* st) {
    sqlite3_stmt* key = nullptr;
    bool blob = sqlite3_prepare_v2(f.db, stored_key_sql(k).c_str(), -1, &key, nullptr) == SQLITE_OK &&
                sqlite3_bind_int64(key, 1, id) == SQLITE_OK && sqlite3_step(key) == SQLITE_ROW &&
                sqlite3_column_type(key, 0) == SQLITE_BLOB &&
                sqlite3_bind_value(st, 1, sqlite3_column_value(key, 0)) == SQLITE_OK;
    sqlite3_finalize(key);
    return blob;
}

// The index walk on key k goes on with the rest of its order from the position in one sorted read,
// from the key value the index stands on (past a blob, where the sorted order is the index's).
// Its first step, where the table is scanned and sorted, is taken while the index walk still holds
// the walk's read snapshot, so the rest is read from the file as the walk found it. False, with the
// index walk going on as it was, when that value is not a blob or the sorter failed (no room for
// its temporary files).
bool go_on_sorted(EngineFile& f, int16_t k, const Position& pos, int& rc) {
    sqlite3_stmt* st = f.sorted_after[k];
    if (bind_index_key(f, k, pos.record_id, st)) {
        sqlite3_bind_int64(st, 2, pos.record_id);
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            sqlite3_reset(f.walk);
            f.walk = st;
            return true;
        }
        sqlite3_reset(st);
    }
    stop_judging_walk(f);
    return false;
}

// The Gets that establish a position: after one that found nothing there is no current record.
uint16_t first_step(EngineFile& f, int16_t k, uint16_t none, Position& pos, const Output& out) {
    uint16_t status = step_walk(f, k, false, pos, out);
    if (status != ENGINE_END_OF_FILE) return status;
    pos.state = POSITION_NONE;
    return none;
}

uint16_t get_first(EngineFile& f, int16_t k, Position& pos, const Output& out) {
    static const uint8_t nothing = 0;  // a zero-length blob is below every key value
    start_walk(f, f.greater[k], k, &nothing, 0, 0);
    return first_step(f, k, ENGINE_END_OF_FILE, pos, out);
}

uint16_t get_equal(EngineFile& f, int16_t k, Position& pos, const Output& out) {
    start_walk(f, f.equal_after[k], k, static_cast<const uint8_t*>(out.key), f.key_lengths[k], INT64_MIN);
    return first_step(f, k, ENGINE_KEY_NOT_FOUND, pos, out);
}

// Past every duplicate of the given value.
uint16_t get_greater(EngineFile& f, int16_t k, Position& pos, const Output& out) {
    start_walk(f, f.greater[k], k, static_cast<const uint8_t*>(out.key), f.key_lengths[k], 0);
    return first_step(f, k, ENGINE_END_OF_FILE, pos, out);
}

// Steps the walk on while it still stands on the position; after a write, a Delete or another
// walk it seeks again from the position, which finds the record after a deleted one as well.
// At the end the position stays just past the last record, so a further Get Next gives 9 again.
// A long walk through an index in an order far from the table's goes on sorted, outside a
// transaction only: a sorter that runs out of room for its files fails with SQLITE_FULL or
// SQLITE_IOERR, on which SQLite rolls the whole transaction back.
uint16_t get_next(EngineFile& f, int16_t k, Position& pos, const Output& out) {
    if (pos.state == POSITION_NONE || pos.key_number != k) return ENGINE_INVALID_POSITIONING;
    bool walking = f.walk && f.walk_key == k && f.walk_id == pos.record_id && pos.state == POSITION_ON_RECORD;
    if (!walking) start_walk(f, f.equal_after[k], k, pos.key_value, pos.key_length, pos.record_id);
    int rc = SQLITE_OK;
    bool sorted = walking && f.walk != f.sorted_after[k] && sqlite3_get_autocommit(f.db) && walk_jumps_around(f) &&
                  go_on_sorted(f, k, pos, rc);
    uint16_t status = sorted ? take_step(f, k, rc, pos, out) : step_walk(f, k, true, pos, out);
    if (status == ENGINE_END_OF_FILE) pos.state = POSITION_PASSED;
    return status;
}

// Runs a write statement to its end; the statement is reset for its next use.
int run_to_end(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
}

// Adds the record under the next id; the caller holds the write transaction. The first format
// stores the key values beside it (cut into `values`); the current one computes them itself.
int add_record(EngineFile& f, const uint8_t* record, uint8_t (*values)[MAX_KEY_PATH_LENGTH], sqlite3_int64& id) {
    id = f.next_id;
    if (id == 0) {
        int rc = sqlite3_step(f.read_next_id);
        id = sqlite3_column_int64(f.read_next_id, 0);
        sqlite3_reset(f.read_next_id);
        if (rc != SQLITE_ROW) return rc;
    }
    sqlite3_stmt* st = f.insert;
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_blob(st, 2, record, f.layout.record_length, SQLITE_STATIC);
    for (int i = 0; f.format == FORMAT_STORED_KEYS && i < f.layout.key_count; ++i) {
        cut_key_value(f.layout.keys[i], record, values[i]);
        sqlite3_bind_blob(st, i + 3, values[i], f.key_lengths[i], SQLITE_STATIC);
    }
    int rc = run_to_end(st);
    sqlite3_clear_bindings(st);  // the bound buffers are about to go away
    return rc;
}

// A write outside a transaction is one of its own, committed at once; `write` gives SQLITE_DONE
// when done. In the transaction, before the write, a file of the first format is upgraded.
template <typename Write>
int write_alone(EngineFile& f, Write write) {
    int rc = run_to_end(f.begin);
    if (rc != SQLITE_DONE) return rc;
    rc = bring_format_up_to_date(f);
    if (rc == SQLITE_OK) rc = write();
    if (rc == SQLITE_DONE) rc = run_to_end(f.commit);
    if (rc != SQLITE_DONE) run_to_end(f.rollback);
    settle_format(f);
    return rc;
}

uint16_t insert(EngineFile& f, int16_t k, const void* data, uint16_t length, void* key, Position& pos) {
    if (length != f.layout.record_length) return ENGINE_DATA_BUFFER_SHORT;
    if (f.read_only) return ENGINE_READ_ONLY;
    end_walk(f);
    uint8_t values[MAX_KEY_PATHS][MAX_KEY_PATH_LENGTH];
    sqlite3_int64 id = 0;
    const uint8_t* record = static_cast<const uint8_t*>(data);
    int rc;
    if (sqlite3_get_autocommit(f.db)) {
        f.next_id = 0;  // another process may have inserted since
        rc = write_alone(f, [&] { return add_record(f, record, values, id); });
    } else if ((rc = add_record(f, record, values, id)) == SQLITE_DONE) {
        f.next_id = id + 1;
    }
    if (rc != SQLITE_DONE) return status_of_sqlite(rc);
    cut_key_value(f.layout.keys[k], record, pos.key_value);
    if (key) std::memcpy(key, pos.key_value, f.key_lengths[k]);
    pos.key_number = k;
    pos.state = POSITION_ON_RECORD;
    pos.record_id = id;
    pos.key_length = static_cast<uint8_t>(f.key_lengths[k]);
    return ENGINE_OK;
}

uint16_t remove(EngineFile& f, Position& pos) {
    if (pos.state != POSITION_ON_RECORD) return ENGINE_INVALID_POSITIONING;
    if (f.read_only) return ENGINE_READ_ONLY;
    end_walk(f);
    sqlite3_bind_int64(f.remove, 1, pos.record_id);
    auto write = [&] { return run_to_end(f.remove); };
    // A lone Delete of the current format commits by itself: no upgrade to make first.
    int rc = sqlite3_get_autocommit(f.db) && f.format != FORMAT_COMPUTED_KEYS ? write_alone(f, write) : write();
    if (rc != SQLITE_DONE) return status_of_sqlite(rc);
    if (sqlite3_changes(f.db) == 0) return ENGINE_INVALID_POSITIONING;  // gone already
    pos.state = POSITION_PASSED;
    return ENGINE_OK;
}

// A Begin waits for another process's write lock only when asked to (the connection's other
// writes always wait up to the bound).
int begin(EngineFile& f, bool wait) {
    if (wait) return run_to_end(f.begin);
    sqlite3_busy_timeout(f.db, busy_wait_ms(false));
    int rc = run_to_end(f.begin);
    sqlite3_busy_timeout(f.db, busy_wait_ms(true));
    return rc;
}

uint16_t transaction(EngineFile& f, uint16_t op, bool wait) {
    bool active = !sqlite3_get_autocommit(f.db);
    if (op == ENGINE_BEGIN_TRANSACTION && active) return ENGINE_TRANSACTION_ACTIVE;
    if (op != ENGINE_BEGIN_TRANSACTION && !active) return ENGINE_NO_TRANSACTION;
    if (op == ENGINE_BEGIN_TRANSACTION && f.read_only) return ENGINE_READ_ONLY;
    end_walk(f);
    f.next_id = 0;
    int rc;
    if (op == ENGINE_BEGIN_TRANSACTION) {
        // The upgrade of a file of the first format belongs to the caller's transaction: a command
        // that fails and aborts leaves the file as it was.
        rc = begin(f, wait);
        if (rc == SQLITE_DONE && (rc = bring_format_up_to_date(f)) == SQLITE_OK) return ENGINE_OK;
        if (!sqlite3_get_autocommit(f.db)) run_to_end(f.rollback);
    } else {
        rc = run_to_end(op == ENGINE_END_TRANSACTION ? f.commit : f.rollback);
    }
    settle_format(f);
    if (rc == SQLITE_DONE) return ENGINE_OK;
    return status_of_sqlite(rc);
}

uint16_t operate(EngineFile& f, uint16_t op, Position& pos, const Output& out, int16_t k) {
    switch (op) {
    case ENGINE_BEGIN_TRANSACTION + ENGINE_WAIT_BIAS: return transaction(f, ENGINE_BEGIN_TRANSACTION, true);
    case ENGINE_BEGIN_TRANSACTION:
    case ENGINE_END_TRANSACTION:
    case ENGINE_ABORT_TRANSACTION: return transaction(f, op, false);
    case ENGINE_DELETE: return remove(f, pos);
    default: break;
    }
    if (k < 0 || k >= f.layout.key_count) return ENGINE_INVALID_KEY_NUMBER;
    if (!out.data || !out.data_length) return ENGINE_DATA_BUFFER_SHORT;
    if (op == ENGINE_INSERT) return insert(f, k, out.data, *out.data_length, out.key, pos);
    if (*out.data_length < f.layout.record_length) return ENGINE_DATA_BUFFER_SHORT;
    switch (op) {
    case ENGINE_GET_EQUAL: return get_equal(f, k, pos, out);
    case ENGINE_GET_NEXT: return get_next(f, k, pos, out);
    case ENGINE_GET_GREATER: return get_greater(f, k, pos, out);
    default: return get_first(f, k, pos, out);
    }
}

}  // namespace

uint16_t engine_call(uint16_t operation, uint8_t* position_block, void* data, uint16_t* data_length, void* key,
                     int16_t key_number) {
    if (!known_operation(operation)) return ENGINE_INVALID_OPERATION;
    if (!position_block) return ENGINE_FILE_NOT_OPEN;
    Position pos = load_position(position_block);
    if (operation == ENGINE_OPEN) {
        // The open mode and the owner name mean nothing to this engine.
        uint16_t status = open_engine_file(static_cast<const char*>(key), pos);
        if (status == ENGINE_OK) store_position(pos, position_block);
        return status;
    }
    EngineFile* file = engine_file(pos);
    if (!file) return ENGINE_FILE_NOT_OPEN;
    if (operation == ENGINE_CLOSE) {
        close_engine_file(*file);
        store_position(Position{}, position_block);
        return ENGINE_OK;
    }
    uint16_t status = operate(*file, operation, pos, Output{data, data_length, key}, key_number);
    store_position(pos, position_block);
    return status;
}

void engine_idle() { end_every_walk(); }

}  // namespace pc
