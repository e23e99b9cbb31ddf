// Reading find's hits from the catalogue by rowid: one row of a statement, and the records of many
// hits at once.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The row of `st` (its first parameter the rowid) with rowid `id` to `use`, if there is one;
// false, with the reason, when the read failed.
template <typename Use>
bool step_by_id(sqlite3* db, sqlite3_stmt* st, int64_t id, Use use, std::string& error) {
    sqlite3_bind_int64(st, 1, id);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) use(st);
    sqlite3_reset(st);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
    error = sqlite3_errmsg(db);
    return false;
}

// The records of `ids` (rising), each to keep(i, its CATALOG_RECORD_SIZE bytes) when it is there
// and of that size; false, with the reason, when a read failed. They are read in id order, the
// order of the table, so that each page of it is read once: in one pass over the stretch of ids
// when they are a good share of it.
bool read_records(sqlite3* db, const std::vector<int64_t>& ids, const std::function<void(size_t, const void*)>& keep,
                  std::string& error);
