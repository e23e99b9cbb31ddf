/*
 * Translates between a FileLayout and the SQLite schema that stores it: tables that describe the
 * file, the records table, one index per key path and the texts of the statements that work on
 * them. Creating a file checks the layout and then writes the schema and description; opening one
 * reads the description back into a layout, checks it again and confirms that indexes and trigger
 * exist. The layout or key number then shapes the SQL an open file prepares. Nothing is kept
 * between calls. SQLite failures become engine statuses through two maps, which differ mainly in
 * what an unlisted code means.
 */
#include "platform/engine/record_engine_format.h"

#include <cstring>

namespace pc {

namespace {

constexpr const char* MAGIC = "dsklog keyed file";

// Finalizes a statement when it goes out of scope.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    // Finalizing a null handle does nothing, so a function may return before its later statements
    // were prepared.
    ~Statement() { sqlite3_finalize(handle); }
};

// These names are part of the file on disk: check_index looks for key0_order and so on, so another
// spelling here would make existing files fail to open with 30.
std::string key_column(int key_number) { return "key" + std::to_string(key_number); }
std::string key_index(int key_number) { return key_column(key_number) + "_order"; }

// The key path's bytes cut out of the record column: segments that follow each other in the record
// are one substr. Concatenation yields text, so a key of several pieces is cast back to a blob
// (the same bytes) and compares with the blobs the statements bind.
std::string key_expression(const KeyPath& key) {
    // Segments {0,8}, {8,3}, {20,2} give substr(data, 1, 11) || substr(data, 21, 2): the first two
    // touch and merge, and substr counts from 1, hence offset + 1. The result must hold the same
    // bytes as cut_key_value copies.
    std::string pieces;
    int count = 0;
    for (int s = 0; s < key.segment_count;) {
        int offset = key.segments[s].offset, length = key.segments[s].length;
        // Merges only segments that follow each other in key order too. {8,3} then {0,8} stays two
        // pieces, because swapping them would change how keys compare.
        for (++s; s < key.segment_count && key.segments[s].offset == offset + length; ++s)
            length += key.segments[s].length;
        pieces += std::string(count++ ? " || " : "") + "substr(data, " + std::to_string(offset + 1) + ", " +
                  std::to_string(length) + ")";
    }
    return count == 1 ? pieces : "CAST(" + pieces + " AS BLOB)";
}

int run(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

int write_description(sqlite3* db, const FileLayout& layout) {
    Statement meta, path, segment;
    // The literal 1 is next_id, the first id an empty file hands out.
    int rc = sqlite3_prepare_v2(db, "INSERT INTO engine_meta VALUES (?1, ?2, ?3, 1)", -1, &meta.handle, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_text(meta.handle, 1, MAGIC, -1, SQLITE_STATIC);
    sqlite3_bind_int(meta.handle, 2, FORMAT_COMPUTED_KEYS);
    sqlite3_bind_int(meta.handle, 3, layout.record_length);
    if ((rc = sqlite3_step(meta.handle)) != SQLITE_DONE) return rc;
    if ((rc = sqlite3_prepare_v2(db, "INSERT INTO key_paths VALUES (?1, ?2)", -1, &path.handle, nullptr)) != SQLITE_OK)
        return rc;
    if ((rc = sqlite3_prepare_v2(db, "INSERT INTO key_segments VALUES (?1, ?2, ?3, ?4)", -1, &segment.handle,
                                 nullptr)) != SQLITE_OK)
        return rc;
    for (int k = 0; k < layout.key_count; ++k) {
        const KeyPath& key = layout.keys[k];
        // A statement that has been stepped must be reset before it takes new bindings; on the
        // first pass the reset does nothing.
        sqlite3_reset(path.handle);
        sqlite3_bind_int(path.handle, 1, k);
        sqlite3_bind_int(path.handle, 2, key.duplicates ? 1 : 0);
        if ((rc = sqlite3_step(path.handle)) != SQLITE_DONE) return rc;
        for (int s = 0; s < key.segment_count; ++s) {
            sqlite3_reset(segment.handle);
            sqlite3_bind_int(segment.handle, 1, k);
            sqlite3_bind_int(segment.handle, 2, s);
            sqlite3_bind_int(segment.handle, 3, key.segments[s].offset);
            sqlite3_bind_int(segment.handle, 4, key.segments[s].length);
            if ((rc = sqlite3_step(segment.handle)) != SQLITE_DONE) return rc;
        }
    }
    // rc holds SQLITE_DONE from the last step here, which a caller comparing with SQLITE_OK would
    // take for a failure.
    return SQLITE_OK;
}

// Reads the rows of `sql` into the layout through `take`, which returns false on a value that is wrong.
template <typename Take>
uint16_t read_rows(sqlite3* db, const char* sql, Take take) {
    Statement st;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st.handle, nullptr);
    if (rc != SQLITE_OK) return status_of_opening(rc);
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        // SQLite reads a NULL as 0 or a null pointer, so a missing value could pass for a real
        // one, such as a duplicates flag of 0. Rejecting it here lets each `take` skip that check.
        for (int c = 0; c < sqlite3_column_count(st.handle); ++c)
            if (sqlite3_column_type(st.handle, c) == SQLITE_NULL) return ENGINE_NOT_A_CATALOG;
        if (!take(st.handle)) return ENGINE_NOT_A_CATALOG;
    }
    // No rows at all also counts as success; a caller that needs a row has to count them itself.
    if (rc == SQLITE_DONE) return ENGINE_OK;
    return status_of_opening(rc);
}

bool in_range(sqlite3_int64 value, sqlite3_int64 low, sqlite3_int64 high) { return value >= low && value <= high; }

// Whether `name` is an index of the records table that is unique exactly when `unique` says.
uint16_t check_index(sqlite3* db, const std::string& name, bool unique) {
    Statement index;
    int rc = sqlite3_prepare_v2(db, "SELECT \"unique\" FROM pragma_index_list('records') WHERE name = ?1", -1,
                                &index.handle, nullptr);
    if (rc != SQLITE_OK) return status_of_opening(rc);
    sqlite3_bind_text(index.handle, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(index.handle);
    if (rc == SQLITE_DONE) return ENGINE_NOT_A_CATALOG;
    if (rc != SQLITE_ROW) return status_of_opening(rc);
    // The flag matters as much as the name: it is the unique index that makes a repeated value
    // fail, so a plain index on a key without duplicates would let an Insert add one.
    return (sqlite3_column_int(index.handle, 0) != 0) == unique ? ENGINE_OK : ENGINE_NOT_A_CATALOG;
}

// Every key path's index must be there, and the trigger that keeps record ids from coming back
// after a Delete.
uint16_t check_schema_objects(sqlite3* db, const FileLayout& layout) {
    uint16_t status = ENGINE_OK;
    for (int k = 0; k < layout.key_count && status == ENGINE_OK; ++k)
        status = check_index(db, key_index(k), !layout.keys[k].duplicates);
    if (status != ENGINE_OK) return status;
    // A missing trigger yields no row, which read_rows reports as ENGINE_OK, so only this flag
    // tells the two cases apart.
    bool trigger = false;
    status = read_rows(db, "SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = 'records_next_id'",
                       [&](sqlite3_stmt*) { return trigger = true; });
    if (status != ENGINE_OK) return status;
    return trigger ? ENGINE_OK : ENGINE_NOT_A_CATALOG;
}

}  // namespace

int key_path_length(const KeyPath& key) {
    int length = 0;
    for (int s = 0; s < key.segment_count; ++s) length += key.segments[s].length;
    return length;
}

// Writes key_path_length(key) bytes to `value` and checks no bounds: the layout must have passed
// check_file_layout and `record` must be a whole record. Segments {4,2}, {0,3} copy bytes 4 to 5
// and then 0 to 2, five in all.
void cut_key_value(const KeyPath& key, const uint8_t* record, uint8_t* value) {
    for (int s = 0; s < key.segment_count; ++s) {
        std::memcpy(value, record + key.segments[s].offset, key.segments[s].length);
        value += key.segments[s].length;
    }
}

// Each count is checked before it bounds a loop, since the arrays hold only MAX_KEY_PATHS and
// MAX_KEY_SEGMENTS entries. The first rule broken decides the status.
uint16_t check_file_layout(const FileLayout& layout) {
    if (layout.record_length == 0) return ENGINE_INVALID_RECORD_LENGTH;
    if (layout.key_count == 0 || layout.key_count > MAX_KEY_PATHS) return ENGINE_INVALID_KEY_COUNT;
    for (int k = 0; k < layout.key_count; ++k) {
        const KeyPath& key = layout.keys[k];
        if (key.segment_count == 0 || key.segment_count > MAX_KEY_SEGMENTS) return ENGINE_INVALID_KEY_LENGTH;
        for (int s = 0; s < key.segment_count; ++s) {
            if (key.segments[s].length == 0) return ENGINE_INVALID_KEY_LENGTH;
            // The uint16_t operands are added as int, so large values cannot wrap round. Offset 10
            // with length 5 fits a record of 15 bytes but not one of 14.
            if (key.segments[s].offset + key.segments[s].length > layout.record_length)
                return ENGINE_INVALID_KEY_POSITION;
        }
        if (key_path_length(key) > MAX_KEY_PATH_LENGTH) return ENGINE_INVALID_KEY_LENGTH;
    }
    return ENGINE_OK;
}

// Only the table's name varies. The indexes and trigger of records_indexes_sql name `records`, so
// a table built under another name must bear that name before they are made.
std::string records_table_sql(const FileLayout& layout, const char* table) {
    // A rowid table: every index entry ends in the id, so an index on a key column holds its
    // duplicates in id order, and reaching the record from an index is a rowid lookup. The key
    // columns are computed from the record, never stored: only their indexes hold the bytes.
    std::string sql = std::string("CREATE TABLE ") + table + "(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
    for (int k = 0; k < layout.key_count; ++k)
        sql += ", " + key_column(k) + " BLOB GENERATED ALWAYS AS (" + key_expression(layout.keys[k]) + ") VIRTUAL";
    return sql + ")";
}

// The trigger's max keeps next_id from falling: with next_id 8, deleting id 3 leaves 8, while
// deleting id 9 raises it to 10.
std::string records_indexes_sql(const FileLayout& layout) {
    std::string sql;
    for (int k = 0; k < layout.key_count; ++k)
        sql += std::string(layout.keys[k].duplicates ? "CREATE INDEX " : "CREATE UNIQUE INDEX ") + key_index(k) +
               " ON records(" + key_column(k) + ");";
    // Ids only grow, also past deleted records, so duplicates stay in insertion order and a
    // position never names a newer record: a Delete leaves the next id behind it in engine_meta.
    return sql + "CREATE TRIGGER records_next_id AFTER DELETE ON records"
                 " BEGIN UPDATE engine_meta SET next_id = max(next_id, OLD.id + 1); END;";
}

// Begins no transaction of its own; the caller wraps it in one, so that a failure halfway leaves
// no partial schema. The tables come first because the description's inserts are compiled against
// them.
int write_file_format(sqlite3* db, const FileLayout& layout) {
    std::string sql =
        "CREATE TABLE engine_meta(magic TEXT NOT NULL, format INTEGER NOT NULL, record_length INTEGER NOT NULL,"
        " next_id INTEGER NOT NULL);"
        "CREATE TABLE key_paths(key_number INTEGER PRIMARY KEY, duplicates INTEGER NOT NULL);"
        "CREATE TABLE key_segments(key_number INTEGER NOT NULL, segment_number INTEGER NOT NULL,"
        " segment_offset INTEGER NOT NULL, segment_length INTEGER NOT NULL,"
        " PRIMARY KEY (key_number, segment_number)) WITHOUT ROWID;" +
        records_table_sql(layout, "records") + ";" + records_indexes_sql(layout);
    int rc = run(db, sql);
    return rc == SQLITE_OK ? write_description(db, layout) : rc;
}

uint16_t read_file_format(sqlite3* db, FileLayout& layout, int& format) {
    // Opening reads the format twice into the same layout, through the looking connection and then
    // the lasting one. The counts must start from zero each time, as the callbacks below use them
    // as the next expected number.
    layout = FileLayout{};
    format = 0;
    int meta_rows = 0;
    uint16_t status = read_rows(db, "SELECT magic, format, record_length, next_id FROM engine_meta", [&](sqlite3_stmt* st) {
        const unsigned char* magic = sqlite3_column_text(st, 0);
        sqlite3_int64 length = sqlite3_column_int64(st, 2);
        if (!magic || std::strcmp(reinterpret_cast<const char*>(magic), MAGIC) != 0) return false;
        sqlite3_int64 version = sqlite3_column_int64(st, 1);
        // The range is tested on the 64-bit value, before the cast: 65536 would otherwise become a
        // record length of 0.
        if ((version != FORMAT_STORED_KEYS && version != FORMAT_COMPUTED_KEYS) || !in_range(length, 1, UINT16_MAX))
            return false;
        format = static_cast<int>(version);
        // A column declared INTEGER can still hold text, and SQLite's max() ranks text above every
        // number, so such a value would win in NEXT_ID_SQL.
        if (sqlite3_column_type(st, 3) != SQLITE_INTEGER || sqlite3_column_int64(st, 3) < 1) return false;
        layout.record_length = static_cast<uint16_t>(length);
        // A second row stops the read here; the check after it catches a table with none.
        return ++meta_rows == 1;
    });
    if (status != ENGINE_OK) return status;
    if (meta_rows != 1) return ENGINE_NOT_A_CATALOG;

    status = read_rows(db, "SELECT key_number, duplicates FROM key_paths ORDER BY key_number", [&](sqlite3_stmt* st) {
        // Key numbers must run 0, 1, 2 without a gap: rows 0 and 2 fail at the second, where
        // key_count is 1. Testing for a full array first keeps the write below inside it.
        if (layout.key_count == MAX_KEY_PATHS || sqlite3_column_int64(st, 0) != layout.key_count) return false;
        layout.keys[layout.key_count++].duplicates = sqlite3_column_int64(st, 1) != 0;
        return true;
    });
    if (status != ENGINE_OK) return status;

    status = read_rows(db,
                       "SELECT key_number, segment_number, segment_offset, segment_length FROM key_segments"
                       " ORDER BY key_number, segment_number",
                       [&](sqlite3_stmt* st) {
                           sqlite3_int64 k = sqlite3_column_int64(st, 0);
                           // With no key paths the range is 0 to -1, so any segment row is
                           // refused.
                           if (!in_range(k, 0, layout.key_count - 1)) return false;
                           KeyPath& key = layout.keys[k];
                           sqlite3_int64 offset = sqlite3_column_int64(st, 2), length = sqlite3_column_int64(st, 3);
                           if (key.segment_count == MAX_KEY_SEGMENTS || sqlite3_column_int64(st, 1) != key.segment_count)
                               return false;
                           // Guards only the casts. A length of 0, or a key path without segments,
                           // gets through here and is refused by check_file_layout.
                           if (!in_range(offset, 0, UINT16_MAX) || !in_range(length, 0, UINT16_MAX)) return false;
                           key.segments[key.segment_count++] = {static_cast<uint16_t>(offset),
                                                                static_cast<uint16_t>(length)};
                           return true;
                       });
    if (status != ENGINE_OK) return status;
    // The statuses 26 to 29 belong to Create; on an open the same faults mean a file that is
    // damaged or not ours.
    if (check_file_layout(layout) != ENGINE_OK) return ENGINE_NOT_A_CATALOG;
    return check_schema_objects(db, layout);
}

// SQLite refuses an insert that names a generated column, so the computed format binds only id and
// data. In the stored format key k is parameter k + 3: two keys give VALUES (?1, ?2, ?3, ?4), and
// the caller must bind each key value.
std::string insert_sql(const FileLayout& layout, int format) {
    if (format == FORMAT_COMPUTED_KEYS) return "INSERT INTO records(id, data) VALUES (?1, ?2)";
    std::string columns = "id, data", values = "?1, ?2";
    for (int k = 0; k < layout.key_count; ++k) {
        columns += ", " + key_column(k);
        values += ", ?" + std::to_string(k + 3);
    }
    return "INSERT INTO records(" + columns + ") VALUES (" + values + ")";
}

// Both sources are needed. With ids up to 5 and next_id 1 the answer is 6; once 5 is deleted the
// table alone would give 5 again, but the trigger has left 6. The coalesce covers an empty table,
// where max over a NULL would be NULL.
const char* const NEXT_ID_SQL =
    "SELECT max((SELECT coalesce(max(id), 0) + 1 FROM records), (SELECT next_id FROM engine_meta))";

// The index on the key column already holds equal values in id order, so no sort is needed.
// Binding 0 as ?2 starts at the first duplicate, since ids begin at 1; binding the current id goes
// on after it.
std::string equal_after_sql(int key_number) {
    std::string column = key_column(key_number);
    return "SELECT id, data FROM records WHERE " + column + " = ?1 AND id > ?2 ORDER BY id";
}

// Skips every record whose value equals ?1, so a walk has to finish the current value's duplicates
// with equal_after_sql before it comes here.
std::string greater_sql(int key_number) {
    std::string column = key_column(key_number);
    return "SELECT id, data FROM records WHERE " + column + " > ?1 ORDER BY " + column + ", id";
}

// The pair comparison covers in one condition what equal_after_sql and greater_sql do in two:
// after ('B', 7) come ('B', 9) and ('C', 2), but not ('B', 5). NOT INDEXED makes SQLite read the
// table in its own order and sort, instead of looking up each record from the key's index. The
// cast affects only the ordering, and in a UTF-8 database text compares by the same bytes as the
// blob.
std::string sorted_after_sql(int key_number, bool utf8) {
    std::string column = key_column(key_number);
    std::string order = utf8 ? "CAST(" + column + " AS TEXT)" : column;
    return "SELECT id, data FROM records NOT INDEXED WHERE (" + column + ", id) > (?1, ?2) ORDER BY " + order + ", id";
}

std::string stored_key_sql(int key_number) {
    return "SELECT " + key_column(key_number) + " FROM records WHERE id = ?1";
}

// A failure counts as "no", which merely makes sorted_after_sql order by the blob itself, with the
// same results.
bool utf8_text(sqlite3* db) {
    Statement st;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &st.handle, nullptr) != SQLITE_OK) return false;
    if (sqlite3_step(st.handle) != SQLITE_ROW) return false;
    const unsigned char* name = sqlite3_column_text(st.handle, 0);
    return name && std::strcmp(reinterpret_cast<const char*>(name), "UTF-8") == 0;
}

// Fires the records_next_id trigger. An id that no longer exists deletes nothing, yet the step
// still ends in SQLITE_DONE.
const char* const DELETE_SQL = "DELETE FROM records WHERE id = ?1";

// SQLite gives some names a special meaning: ":memory:" would open a database in memory and a
// "file:" prefix can be read as a URI. With "./" in front, both are ordinary file names.
std::string literal_sqlite_path(const char* path) {
    std::string name = path;
    if (name.empty() || name[0] != '/') name.insert(0, "./");
    return name;
}

// The mask strips SQLite's extended codes down to the primary one, so SQLITE_BUSY_SNAPSHOT (517)
// becomes SQLITE_BUSY (5). The default takes in SQLITE_NOTADB, SQLITE_CORRUPT and the plain
// SQLITE_ERROR of a missing table, which is how a foreign database comes out as 30.
uint16_t status_of_opening(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ENGINE_FILE_BUSY;
    case SQLITE_READONLY: return ENGINE_READ_ONLY;
    case SQLITE_FULL: return ENGINE_DISK_FULL;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PERM: return ENGINE_IO_ERROR;
    default: return ENGINE_NOT_A_CATALOG;
    }
}

// Here an unlisted code, SQLITE_CORRUPT among them, is an I/O error rather than a foreign file.
// That is why bring_format_up_to_date turns a constraint failure into SQLITE_CORRUPT: left alone,
// it would map to a duplicate key.
uint16_t status_of_sqlite(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return ENGINE_DUPLICATE_KEY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ENGINE_FILE_BUSY;
    case SQLITE_READONLY: return ENGINE_READ_ONLY;
    case SQLITE_FULL: return ENGINE_DISK_FULL;
    default: return ENGINE_IO_ERROR;
    }
}

}  // namespace pc
