/*
 * Reads catalogue records by rising rowid, either in one ordered scan or by a lookup per id,
 * whichever suits how densely the ids lie; both ways skip a missing or wrong-sized record without
 * an error.
 */
#include "find_records.h"

#include "sql_statement.h"
#include "store/catalog_record.h"

bool read_records(sqlite3* db, const std::vector<int64_t>& ids, const std::function<void(size_t, const void*)>& keep,
                  std::string& error) {
    if (ids.empty()) return true;
    auto kept = [&](sqlite3_stmt* st, size_t i) {
        if (sqlite3_column_bytes(st, 0) == CATALOG_RECORD_SIZE) keep(i, sqlite3_column_blob(st, 0));
    };
    // Rising ids keep the difference from going negative. Ids spanning 10 to 29 differ by 19: six
    // of them are scanned (19 < 24), four are looked up singly (19 >= 16).
    if (static_cast<uint64_t>(ids.back() - ids.front()) < 4 * ids.size()) {
        SqlStatement scan;
        if (!prepare_sql(db, "SELECT data, id FROM records WHERE id >= ?1 ORDER BY id", scan, error)) return false;
        sqlite3_bind_int64(scan.handle, 1, ids.front());
        size_t i = 0;
        int rc = SQLITE_ROW;
        while (i < ids.size() && (rc = sqlite3_step(scan.handle)) == SQLITE_ROW) {
            int64_t id = sqlite3_column_int64(scan.handle, 1);
            while (i < ids.size() && ids[i] < id) ++i;
            if (i < ids.size() && ids[i] == id) kept(scan.handle, i++);
        }
        // SQLITE_ROW remains when the ids ran out before the table did.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
            return false;
        }
        return true;
    }
    SqlStatement record;
    if (!prepare_sql(db, "SELECT data FROM records WHERE id = ?1", record, error)) return false;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!step_by_id(db, record.handle, ids[i], [&](sqlite3_stmt* st) { kept(st, i); }, error)) return false;
    return true;
}
