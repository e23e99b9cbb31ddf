#include "platform/engine/record_engine_upgrade.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/record_engine_format.h"

namespace pc {

namespace {

constexpr const char* BUILT_TABLE = "records_upgrade";

int run(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Runs `sql` and hands each row's first column to `take` as text.
template <typename Take>
int each_row(sqlite3* db, const char* sql, Take take) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        take(text ? reinterpret_cast<const char*>(text) : "");
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// One statement of the file's own schema text, never more: SQLite reads only the first statement of
// an object's SQL, and text after it in a crafted file must not run.
int run_one(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
    if (rc == SQLITE_OK && (st == nullptr || tail[std::strspn(tail, " \t\r\n;")] != '\0')) rc = SQLITE_CORRUPT;
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The indexes and triggers on the records that are not the engine's own, in the order they were
// made (an automatic index has no SQL: it comes back with its table).
int foreign_objects(sqlite3* db, const FileLayout& layout, std::vector<std::string>& sql) {
    std::string own = "'records_next_id'";
    for (int k = 0; k < layout.key_count; ++k) own += ", 'key" + std::to_string(k) + "_order'";
    std::string query = "SELECT sql FROM sqlite_schema WHERE tbl_name = 'records' AND type IN ('index', 'trigger')"
                        " AND sql IS NOT NULL AND name NOT IN (" + own + ") ORDER BY rowid";
    return each_row(db, query.c_str(), [&](const char* text) { sql.emplace_back(text); });
}

// The rename alone, without SQLite's rewriting of other objects' references: the table takes the
// name every trigger and view already uses.
int rename_built_table(sqlite3* db) {
    int rc = run(db, "PRAGMA legacy_alter_table = ON");
    if (rc == SQLITE_OK) rc = run(db, std::string("ALTER TABLE ") + BUILT_TABLE + " RENAME TO records");
    int restored = run(db, "PRAGMA legacy_alter_table = OFF");
    return rc == SQLITE_OK ? restored : rc;
}

// The copy reads the table alone: a damaged table or index would lose records in it unseen, so a
// file that is not whole is not upgraded (its writes fail; its reads go on as they did).
int check_records_whole(sqlite3* db) {
    int problems = 0;
    int rc = each_row(db, "PRAGMA quick_check(records)",
                      [&](const char* text) { problems += std::strcmp(text, "ok") != 0; });
    return rc == SQLITE_OK && problems > 0 ? SQLITE_CORRUPT : rc;
}

int rebuild(sqlite3* db, const FileLayout& layout) {
    std::vector<std::string> kept;
    int rc = check_records_whole(db);
    if (rc == SQLITE_OK) rc = foreign_objects(db, layout, kept);
    if (rc == SQLITE_OK) rc = run(db, records_table_sql(layout, BUILT_TABLE));
    // The same ids: duplicates stay in insertion order and positions keep naming their records.
    if (rc == SQLITE_OK)
        rc = run(db, std::string("INSERT INTO ") + BUILT_TABLE + "(id, data) SELECT id, data FROM records ORDER BY id");
    if (rc == SQLITE_OK) rc = run(db, "DROP TABLE records");
    if (rc == SQLITE_OK) rc = rename_built_table(db);
    // The indexes are built after the copy: one sort each instead of an insert per record.
    if (rc == SQLITE_OK) rc = run(db, records_indexes_sql(layout));
    for (size_t i = 0; i < kept.size() && rc == SQLITE_OK; ++i) rc = run_one(db, kept[i]);
    if (rc == SQLITE_OK)
        rc = run(db, "UPDATE engine_meta SET format = " + std::to_string(FORMAT_COMPUTED_KEYS));
    return rc;
}

}  // namespace

int stored_format(sqlite3* db, int& format) {
    format = 0;
    int rc = each_row(db, "SELECT format FROM engine_meta", [&](const char* text) { format = std::atoi(text); });
    if (rc == SQLITE_OK && format != FORMAT_STORED_KEYS && format != FORMAT_COMPUTED_KEYS) rc = SQLITE_CORRUPT;
    return rc;
}

int upgrade_file_format(sqlite3* db, const FileLayout& layout, int& format) {
    int found = 0;
    int rc = stored_format(db, found);
    if (rc == SQLITE_OK && found == FORMAT_STORED_KEYS) rc = rebuild(db, layout);
    if (rc == SQLITE_OK) format = FORMAT_COMPUTED_KEYS;
    return rc;
}

}  // namespace pc
