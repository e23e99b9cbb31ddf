// The engine's file format on SQLite: the self-description (magic, format, record length, key paths),
// the records table with one key column and one index per key path, and how a key value is cut
// out of a record. Shared by creating, opening and upgrading a file.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/engine/record_engine.h"

namespace pc {

// The layouts of the records table, as engine_meta.format numbers them. The first stored a copy of
// each key path's bytes in a column of its own beside the record; the current one computes the key
// columns from the record (virtual generated columns), so that only the indexes hold key bytes.
// Both keep the column names id, data, key0, key1, ... and the indexes key0_order, ...
constexpr int FORMAT_STORED_KEYS = 1;
constexpr int FORMAT_COMPUTED_KEYS = 2;

// 0 when the layout can be made into a file; otherwise 26 to 29.
uint16_t check_file_layout(const FileLayout& layout);

int key_path_length(const KeyPath& key);
// The key value of `record` for `key`: its segments' bytes, concatenated into `value`.
void cut_key_value(const KeyPath& key, const uint8_t* record, uint8_t* value);

// Writes the schema and the self-description of a new, empty file (inside the caller's transaction).
int write_file_format(sqlite3* db, const FileLayout& layout);
// The current layout's records table under the name `table`, and its indexes and trigger on
// `records`: what a new file gets and what an upgrade builds.
std::string records_table_sql(const FileLayout& layout, const char* table);
std::string records_indexes_sql(const FileLayout& layout);
// Reads back the self-description (and the records table's format) and checks that the tables
// and indexes are there; 30 when the file is not one of ours or not whole.
uint16_t read_file_format(sqlite3* db, FileLayout& layout, int& format);

// The statements of the operations. Key columns are named by key number: key0, key1, ...
// Insert binds ?1 the new record's id, ?2 the record and, in the first format, ?3.. the key values
// (the current one computes them); the id comes from
// NEXT_ID_SQL in the same write transaction. (An insert that handed out its own id through a
// trigger or RETURNING would need a statement journal, a temporary file written on every insert.)
std::string insert_sql(const FileLayout& layout, int format);
extern const char* const NEXT_ID_SQL;
// The records of key `key_number` from a position (?1 key value, ?2 record id) on, in two steps
// that are each one B-tree seek: the later duplicates of that value, then the greater values.
// (A row-value (key, id) > (?1, ?2) on a rowid table seeks only the key and scans duplicates.)
// Each returns id, data: the key value is cut out of the record, cheaper than SQLite computing the
// key column or reading it back.
std::string equal_after_sql(int key_number);
std::string greater_sql(int key_number);
// The same records in one statement, (key, id) > (?1, ?2), read by a scan of the table and put in
// order by SQLite's sorter: for the rest of a long walk whose records lie far apart in the table.
// Every key value past the blob ?1 is a blob (an index puts numbers and texts, which a damaged
// file may hold, before blobs): in a file whose text is UTF-8 they are sorted as texts of the same
// bytes, which the binary collation compares as the index compares blobs (bytes, then length),
// only faster.
std::string sorted_after_sql(int key_number, bool utf8);
// The key value of record ?1 as the index holds it: in a file of the first format the stored
// copy, which a damaged file may hold apart from the record's bytes or as another type.
std::string stored_key_sql(int key_number);
// Whether the file's text encoding is UTF-8 (false also when that cannot be read).
bool utf8_text(sqlite3* db);
extern const char* const DELETE_SQL;

// A SQLite file name that opens `path` literally: SQLite reads a name that starts with "file:" as
// a URI and ":memory:" as no file at all, so a relative path gets a "./" in front.
std::string literal_sqlite_path(const char* path);

// The engine status for a failed SQLite call during an operation.
uint16_t status_of_sqlite(int rc);
// The same while a file is being opened: a failure that is not the system's or the lock's means
// the file is not one of ours (30).
uint16_t status_of_opening(int rc);

}  // namespace pc
