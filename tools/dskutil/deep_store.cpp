/*
 * Stores one disk read whole in the deep tables, inside a transaction the caller has already
 * opened. The public function brings the schema up to date, writes the disk's row, then replaces
 * its entries, stopping at the first failure and leaving the undoing to the caller's rollback.
 * Statements are prepared when first needed and kept in a DeepStatements, so a run of disks reuses
 * them; they belong to one connection and are finalised when another one turns up.
 */
#include "deep_store.h"

#include <algorithm>
#include <ctime>

#include "deep_schema.h"
#include "sql_statement.h"
#include "platform/engine/record_engine_database.h"
#include "store/catalog_record.h"

namespace {

// Now, in UTC: 2024-05-06T07:08:09Z.
std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    // The result takes 20 characters and a terminator, so 32 bytes leave room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void bind_text(sqlite3_stmt* st, int index, const std::string& text) {
    // SQLITE_TRANSIENT has SQLite copy the text at once, which lets a caller pass a temporary such
    // as the result of utc_now().
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// `st` prepared from `sql` unless it is already.
bool prepared(sqlite3* db, const char* sql, SqlStatement& st, std::string& error) {
    // A handle already set is used without looking at `sql`, so each SqlStatement must stay paired
    // with one SQL text.
    return st.handle || prepare_sql(db, sql, st, error);
}

// The disk's row: a disk read again keeps its note.
bool store_disk_row(sqlite3* db, SqlStatement& st, const DeepDisk& disk, std::string& error) {
    // The note is in neither column list: a new row takes the default '' and an existing row keeps
    // its text. INSERT OR REPLACE would delete the old row and lose the note.
    if (!prepared(db,
                     "INSERT INTO deep_disks(label, has_serial, serial, oem_name, fat_type, bytes_per_sector,"
                     " cluster_size, capacity, free_bytes, image_path, image_size, image_sha256, catalogued_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"
                     " ON CONFLICT(label) DO UPDATE SET has_serial = excluded.has_serial, serial = excluded.serial,"
                     " oem_name = excluded.oem_name, fat_type = excluded.fat_type,"
                     " bytes_per_sector = excluded.bytes_per_sector, cluster_size = excluded.cluster_size,"
                     " capacity = excluded.capacity, free_bytes = excluded.free_bytes,"
                     " image_path = excluded.image_path, image_size = excluded.image_size,"
                     " image_sha256 = excluded.image_sha256, catalogued_at = excluded.catalogued_at",
                     st, error))
        return false;
    sqlite3_bind_blob(st.handle, 1, disk.label, DISK_LABEL_SIZE, SQLITE_STATIC);
    sqlite3_bind_int(st.handle, 2, disk.has_serial ? 1 : 0);
    // The column is NOT NULL, so a disk without a serial stores 0 and has_serial tells it from a
    // real 0. The 64-bit bind keeps serials from 0x80000000 up positive.
    sqlite3_bind_int64(st.handle, 3, disk.has_serial ? disk.serial : 0);
    bind_text(st.handle, 4, disk.oem_name);
    bind_text(st.handle, 5, disk.fat_type);
    sqlite3_bind_int(st.handle, 6, disk.bytes_per_sector);
    sqlite3_bind_int64(st.handle, 7, disk.cluster_size);
    sqlite3_bind_int64(st.handle, 8, static_cast<sqlite3_int64>(disk.capacity));
    sqlite3_bind_int64(st.handle, 9, static_cast<sqlite3_int64>(disk.free_bytes));
    bind_text(st.handle, 10, disk.image_path);
    sqlite3_bind_int64(st.handle, 11, static_cast<sqlite3_int64>(disk.image_size));
    sqlite3_bind_blob(st.handle, 12, disk.image_sha256, SHA256_SIZE, SQLITE_STATIC);
    bind_text(st.handle, 13, utc_now());
    return step_done(db, st, error);
}

// Must match the column list in entry_insert and the offsets 0 to 9 in bind_entry.
constexpr int ENTRY_COLUMNS = 10;

// The statement that inserts `rows` entries, prepared the first time it is wanted.
bool entry_insert(sqlite3* db, DeepStatements& kept, size_t rows, SqlStatement*& st, std::string& error) {
    // `rows` must be 1 to ENTRY_ROWS, as 0 would index before the array.
    st = &kept.insert_entries[rows - 1];
    if (st->handle) return true;
    std::string sql = "INSERT INTO deep_entries(label, path, long_name, attributes, size, date, time, crc32, sha256,"
                      " damaged) VALUES ";
    for (size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        // Parameters are numbered on through the rows: ?1 to ?10 for the first, ?11 to ?20 for the
        // second, up to ?160 for a full 16.
        for (int column = 1; column <= ENTRY_COLUMNS; ++column)
            sql += (column == 1 ? "?" : ", ?") + std::to_string(row * ENTRY_COLUMNS + column);
        sql += ")";
    }
    return prepare_sql(db, sql.c_str(), *st, error);
}

// The entry's values into the row's parameters; the entry outlives the statement's step.
void bind_entry(sqlite3_stmt* st, int first, const char* label, const DeepEntry& e) {
    // `first` is the row's lowest parameter number, counted from 1. SQLITE_STATIC means SQLite
    // keeps only the pointers, so label and entry must stay unchanged until the step.
    sqlite3_bind_blob(st, first, label, DISK_LABEL_SIZE, SQLITE_STATIC);
    sqlite3_bind_text(st, first + 1, e.path.data(), static_cast<int>(e.path.size()), SQLITE_STATIC);
    if (e.long_name.empty()) sqlite3_bind_null(st, first + 2);
    else sqlite3_bind_text(st, first + 2, e.long_name.data(), static_cast<int>(e.long_name.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, first + 3, e.attributes);
    sqlite3_bind_int64(st, first + 4, e.size);
    sqlite3_bind_int(st, first + 5, e.date);
    sqlite3_bind_int(st, first + 6, e.time);
    if (e.hashed) {
        sqlite3_bind_int64(st, first + 7, e.crc32);
        if (e.crc32_only) sqlite3_bind_null(st, first + 8);
        else sqlite3_bind_blob(st, first + 8, e.sha256, SHA256_SIZE, SQLITE_STATIC);
    } else {
        // SQLite keeps bindings across a reset, so the NULLs are bound explicitly; otherwise a
        // reused statement could store an earlier entry's checksums.
        sqlite3_bind_null(st, first + 7);
        sqlite3_bind_null(st, first + 8);
    }
    sqlite3_bind_int(st, first + 9, e.damaged ? 1 : 0);
}

// The disk's entries in their order, which is their rowid order.
bool store_entry_rows(sqlite3* db, DeepStatements& kept, const DeepDisk& disk, std::string& error) {
    // Nothing in the table forbids duplicate paths, so without this delete a disk read again would
    // hold its old and new entries together.
    if (!prepared(db, "DELETE FROM deep_entries WHERE label = ?1", kept.remove_entries, error)) return false;
    sqlite3_bind_blob(kept.remove_entries.handle, 1, disk.label, DISK_LABEL_SIZE, SQLITE_STATIC);
    if (!step_done(db, kept.remove_entries, error)) return false;
    // 40 entries go in as 16, 16 and 8 rows, the last through insert_entries[7]. A disk without
    // entries skips the loop, its old rows already deleted.
    for (size_t done = 0; done < disk.entries.size();) {
        size_t rows = std::min(ENTRY_ROWS, disk.entries.size() - done);
        SqlStatement* st = nullptr;
        if (!entry_insert(db, kept, rows, st, error)) return false;
        for (size_t row = 0; row < rows; ++row)
            bind_entry(st->handle, static_cast<int>(row) * ENTRY_COLUMNS + 1, disk.label, disk.entries[done + row]);
        if (!step_done(db, *st, error)) return false;
        done += rows;
    }
    return true;
}

}  // namespace

bool store_deep_disk(uint8_t* position_block, const DeepDisk& disk, std::string& error) {
    // Nothing is kept here, so each call checks the schema and prepares its statements again.
    DeepStatements once;
    return store_deep_disk(position_block, once, disk, error);
}

bool store_deep_disk(uint8_t* position_block, DeepStatements& kept, const DeepDisk& disk, std::string& error) {
    sqlite3* db = pc::engine_database(position_block);
    if (!db) {
        error = "the catalogue is not open";
        return false;
    }
    // Outside a transaction every statement would commit alone: an upgrade without the disk.
    if (sqlite3_get_autocommit(db)) {
        error = "the deep tables are written only inside a transaction";
        return false;
    }
    // Forgetting comes before the new connection is noted, because it also clears `db` and
    // `upgraded`.
    if (kept.db != db) forget_deep_statements(kept);
    kept.db = db;
    // Set only by success, so a failed upgrade is tried again on the next call.
    kept.upgraded = kept.upgraded || upgrade_deep_schema(db, error);
    return kept.upgraded && store_disk_row(db, kept.disk_row, disk, error) && store_entry_rows(db, kept, disk, error);
}

void forget_deep_statements(DeepStatements& kept) {
    auto forget = [](SqlStatement& st) {
        // sqlite3_finalize does nothing with a null handle, so slots never prepared can pass
        // through; the null left behind makes the next use prepare afresh.
        sqlite3_finalize(st.handle);
        st.handle = nullptr;
    };
    forget(kept.disk_row);
    forget(kept.remove_entries);
    for (SqlStatement& st : kept.insert_entries) forget(st);
    kept.db = nullptr;
    kept.upgraded = false;
}
