#include "deep_schema.h"

#include <iterator>

#include "sql_statement.h"

namespace {

// Made in this order, all inside one transaction.
const char* const CREATE_SQL[] = {
    // One row: the version of the deep tables' layout.
    "CREATE TABLE deep_schema(version INTEGER NOT NULL)",

    // A disk read whole, under the label its records carry.
    "CREATE TABLE deep_disks("
    " label BLOB PRIMARY KEY NOT NULL,"   // the 11-byte DiskLabel, byte for byte as key0 of its records
    " has_serial INTEGER NOT NULL,"       // 1 when the boot sector carries a volume serial number
    " serial INTEGER NOT NULL,"           // that number (0 without one)
    " oem_name TEXT NOT NULL,"            // boot sector bytes 3 to 10, trailing blanks dropped
    " fat_type TEXT NOT NULL,"            // FAT12, FAT16 or FAT32
    " bytes_per_sector INTEGER NOT NULL,"
    " cluster_size INTEGER NOT NULL,"     // bytes
    " capacity INTEGER NOT NULL,"         // bytes
    " free_bytes INTEGER NOT NULL,"
    " image_path TEXT NOT NULL,"          // absolute, as it was read
    " image_size INTEGER NOT NULL,"       // bytes
    " image_sha256 BLOB NOT NULL,"        // 32 bytes, of the whole image
    " catalogued_at TEXT NOT NULL,"       // UTC, ISO 8601: 2024-05-06T07:08:09Z
    " note TEXT NOT NULL DEFAULT ''"      // the user's free text; kept when the disk is read again
    ") WITHOUT ROWID",

    // Every entry of every directory of a disk in deep_disks, in the order read (rowid order):
    // each directory's entries after its parent's.
    "CREATE TABLE deep_entries("
    " label BLOB NOT NULL,"               // deep_disks.label
    " path TEXT NOT NULL,"                // the full DOS path: \GAMES\DOOM\DOOM.EXE
    " long_name TEXT,"                    // the VFAT long name in UTF-8; NULL when there is none
    " attributes INTEGER NOT NULL,"       // the directory entry's attribute byte
    " size INTEGER NOT NULL,"
    " date INTEGER NOT NULL,"             // the DOS date word
    " time INTEGER NOT NULL,"             // the DOS time word
    " crc32 INTEGER,"                     // of the content read through its chain; NULL when not read
    " sha256 BLOB,"                       // 32 bytes, likewise
    " damaged INTEGER NOT NULL"           // 1: its chain is short or crosses another or itself
    ")",
    // A disk's entries, and one of them by path (a path is not unique on a damaged disk).
    "CREATE INDEX deep_entries_path ON deep_entries(label, path)",

    // Whoever deletes a disk's last record (dsklog's F2 and F3 among them) drops its deep rows in
    // the same statement: key0 is the record's label, and its index makes the test one seek.
    "CREATE TRIGGER deep_disk_gone AFTER DELETE ON records"
    " WHEN NOT EXISTS (SELECT 1 FROM records WHERE key0 = OLD.key0)"
    " BEGIN"
    "  DELETE FROM deep_entries WHERE label = OLD.key0;"
    "  DELETE FROM deep_disks WHERE label = OLD.key0;"
    " END",
};

// Version 2: find's index (see find_index.h), made empty; the first writer builds it.
const char* const CREATE_INDEX_SQL[] = {
    // Compressed blocks of names, numbered from 0.
    "CREATE TABLE find_blocks(block INTEGER PRIMARY KEY, entries BLOB NOT NULL)",
    // For each trigram, the numbers of the blocks holding it: differences as LEB128 varints.
    "CREATE TABLE find_grams(gram INTEGER PRIMARY KEY, blocks BLOB NOT NULL)",
    // One row once the index is built: its number of blocks, and the DiskLabels its blocks name
    // by ordinal, 11 bytes each one after the other.
    "CREATE TABLE find_meta(blocks INTEGER NOT NULL, labels BLOB NOT NULL)",
    // The labels whose records or deep rows changed since the build, whoever changed them.
    "CREATE TABLE find_stale(label BLOB PRIMARY KEY NOT NULL) WITHOUT ROWID",
    "CREATE TRIGGER find_record_added AFTER INSERT ON records"
    " WHEN NEW.key0 NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (NEW.key0); END",
    "CREATE TRIGGER find_record_gone AFTER DELETE ON records"
    " WHEN OLD.key0 NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (OLD.key0); END",
    "CREATE TRIGGER find_record_changed AFTER UPDATE ON records"
    " BEGIN INSERT INTO find_stale(label) SELECT k FROM (SELECT OLD.key0 AS k UNION SELECT NEW.key0)"
    " WHERE k NOT IN (SELECT label FROM find_stale); END",
    "CREATE TRIGGER find_entry_added AFTER INSERT ON deep_entries"
    " WHEN NEW.label NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (NEW.label); END",
    "CREATE TRIGGER find_entry_gone AFTER DELETE ON deep_entries"
    " WHEN OLD.label NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (OLD.label); END",
    "CREATE TRIGGER find_entry_changed AFTER UPDATE ON deep_entries"
    " BEGIN INSERT INTO find_stale(label) SELECT k FROM (SELECT OLD.label AS k UNION SELECT NEW.label)"
    " WHERE k NOT IN (SELECT label FROM find_stale); END",
    // A disk read whole or no longer: find shows its deep rows rather than its records, or back.
    "CREATE TRIGGER find_disk_added AFTER INSERT ON deep_disks"
    " WHEN NEW.label NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (NEW.label); END",
    "CREATE TRIGGER find_disk_gone AFTER DELETE ON deep_disks"
    " WHEN OLD.label NOT IN (SELECT label FROM find_stale)"
    " BEGIN INSERT INTO find_stale(label) VALUES (OLD.label); END",
    "CREATE TRIGGER find_disk_relabelled AFTER UPDATE OF label ON deep_disks"
    " BEGIN INSERT INTO find_stale(label) SELECT k FROM (SELECT OLD.label AS k UNION SELECT NEW.label)"
    " WHERE k NOT IN (SELECT label FROM find_stale); END",
};

bool run_all(sqlite3* db, const char* const* sql, size_t count, std::string& error) {
    for (size_t i = 0; i < count; ++i) {
        SqlStatement st;
        if (!prepare_sql(db, sql[i], st, error) || !step_done(db, st, error)) return false;
    }
    return true;
}

bool table_exists(sqlite3* db, const char* name, bool& exists, std::string& error) {
    SqlStatement st;
    if (!prepare_sql(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", st, error)) return false;
    sqlite3_bind_text(st.handle, 1, name, -1, SQLITE_STATIC);
    int rc = sqlite3_step(st.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    exists = rc == SQLITE_ROW;
    return true;
}

}  // namespace

DeepSchema deep_schema_state(sqlite3* db, int& version, std::string& error) {
    version = 0;
    bool exists = false;
    if (!table_exists(db, "deep_schema", exists, error)) return DeepSchema::damaged;
    if (!exists) return DeepSchema::missing;
    SqlStatement st;
    if (!prepare_sql(db, "SELECT version FROM deep_schema", st, error)) return DeepSchema::damaged;
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        ++rows;
        if (sqlite3_column_type(st.handle, 0) == SQLITE_INTEGER) version = sqlite3_column_int(st.handle, 0);
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return DeepSchema::damaged;
    }
    if (rows != 1 || version < 1) {
        error = "its deep tables have no readable version";
        return DeepSchema::damaged;
    }
    if (version > DEEP_SCHEMA_VERSION) {
        error = "its deep tables are of version " + std::to_string(version) + ", newer than this dskutil's (" +
                std::to_string(DEEP_SCHEMA_VERSION) + "); use a newer dskutil";
        return DeepSchema::newer;
    }
    return DeepSchema::current;
}

bool upgrade_deep_schema(sqlite3* db, std::string& error) {
    int version = 0;
    switch (deep_schema_state(db, version, error)) {
    case DeepSchema::current:
        if (version == DEEP_SCHEMA_VERSION) return true;
        break;
    case DeepSchema::newer:
    case DeepSchema::damaged: return false;
    case DeepSchema::missing:
        if (!run_all(db, CREATE_SQL, std::size(CREATE_SQL), error)) return false;
        break;
    }
    if (version < FIND_INDEX_SCHEMA_VERSION && !run_all(db, CREATE_INDEX_SQL, std::size(CREATE_INDEX_SQL), error))
        return false;
    SqlStatement st;
    if (!prepare_sql(db, version == 0 ? "INSERT INTO deep_schema(version) VALUES (?1)" : "UPDATE deep_schema SET version = ?1",
                     st, error))
        return false;
    sqlite3_bind_int(st.handle, 1, DEEP_SCHEMA_VERSION);
    return step_done(db, st, error);
}
