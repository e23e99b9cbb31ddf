// A prepared SQLite statement that finalizes itself, for the deep catalogue's tables. Values are
// always bound, never written into the SQL text.
#pragma once
#include <sqlite3.h>

#include <string>

struct SqlStatement {
    sqlite3_stmt* handle = nullptr;
    SqlStatement() = default;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    ~SqlStatement() { sqlite3_finalize(handle); }
};

// Prepares `sql` into `statement`; false, with SQLite's reason in `error`, when it cannot.
bool prepare_sql(sqlite3* db, const char* sql, SqlStatement& statement, std::string& error);
// Runs a statement that returns no rows (after binding) and resets it; false with the reason.
bool step_done(sqlite3* db, SqlStatement& statement, std::string& error);
