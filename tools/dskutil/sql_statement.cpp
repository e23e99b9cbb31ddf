/*
 * Keeps the order of SQLite calls in one place, so that the reason is copied before a later call
 * can replace it.
 */
#include "sql_statement.h"

bool prepare_sql(sqlite3* db, const char* sql, SqlStatement& statement, std::string& error) {
    // Lets one SqlStatement be prepared again without a leak.
    sqlite3_finalize(statement.handle);
    statement.handle = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement.handle, nullptr) == SQLITE_OK) return true;
    error = sqlite3_errmsg(db);
    return false;
}

bool step_done(sqlite3* db, SqlStatement& statement, std::string& error) {
    bool done = sqlite3_step(statement.handle) == SQLITE_DONE;
    if (!done) error = sqlite3_errmsg(db);
    sqlite3_reset(statement.handle);
    return done;
}
