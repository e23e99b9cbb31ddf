// Reading rows of the catalogue's own tables: a query run over every row, and a column's bytes
// (a blob's, or a text's as stored), empty when it is NULL.
#pragma once
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "sql_statement.h"

// Runs a query without parameters, handing each row to `row`; false with SQLite's reason.
template <typename Row>
bool each_row(sqlite3* db, const char* sql, std::string& error, Row row) {
    SqlStatement st;
    if (!prepare_sql(db, sql, st, error)) return false;
    int rc;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) row(st.handle);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

// Valid until the statement steps on.
inline std::string_view column_view(sqlite3_stmt* st, int column) {
    const void* bytes = sqlite3_column_blob(st, column);
    return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(st, column)))
                 : std::string_view();
}

inline std::string column_bytes(sqlite3_stmt* st, int column) { return std::string(column_view(st, column)); }
