/*
 * Builds disks and file entries from fixed values, puts them into a catalogue through the store,
 * and reads the result back over a separate SQLite connection. The builders only fill structures;
 * store_deep carries them into the file inside one transaction. The functions that return rows go
 * through sql_rows, which opens the file read only for each query and so sees what was really
 * written. run_sql changes the file directly, past the store. Errors come back as text for a test
 * to compare.
 */
#include "deep_fixture.h"

#include <sqlite3.h>

#include <cstring>

#include "catalog.h"
#include "deep_store.h"
#include "disk/catalog_transaction.h"

std::string earlier_release_fixture() { return DEEP_FIXTURES "/earlier_release.dbf"; }

DeepDisk deep_disk(const std::string& label, const std::vector<DeepEntry>& entries, uint32_t serial) {
    DeepDisk disk{};
    // Pads with blanks on the right: "DISKA" gets six to make 11. A longer label is cut only by
    // the size of the array.
    std::snprintf(disk.label, sizeof disk.label, "%-11s", label.c_str());
    disk.has_serial = true;
    disk.serial = serial;
    disk.oem_name = "mkfs.fat";
    disk.fat_type = "FAT12";
    disk.bytes_per_sector = 512;
    disk.cluster_size = 1024;
    disk.capacity = 357376;
    disk.free_bytes = 350208;
    disk.image_path = "/images/" + label + ".img";
    disk.image_size = 368640;
    std::memset(disk.image_sha256, 0xAB, SHA256_SIZE);
    disk.entries = entries;
    return disk;
}

DeepEntry deep_file(const std::string& path, uint32_t size) {
    DeepEntry e{};
    e.path = path;
    e.attributes = 0x20;
    e.size = size;
    e.date = 0x5264;
    e.time = 0x28C4;
    e.hashed = true;
    e.crc32 = 0x12345678;
    std::memset(e.sha256, 0xCD, SHA256_SIZE);
    return e;
}

std::string store_deep(const std::string& catalog, const DeepDisk& disk, bool commit) {
    Catalog c;
    if (!open_catalog("test", catalog.c_str(), CatalogUse::write, c)) return "cannot open";
    std::string error;
    if (begin_catalog_status(c.position_block, false) != STATUS_OK) {
        error = "cannot begin";
    } else {
        // A failed store ends in an abort even when a commit was asked for. With commit false the
        // error stays empty, though nothing is kept.
        bool stored = store_deep_disk(c.position_block, disk, error);
        finish_catalog_work(c.position_block, stored && commit);
    }
    close_catalog(c);
    return error;
}

std::vector<std::string> sql_rows(const std::string& catalog, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> found;
    if (sqlite3_open_v2(catalog.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    // SQL NULL comes back as a null pointer, from which no std::string may be
                    // built. The text is copied at once, as the next step invalidates it.
                    const unsigned char* text = sqlite3_column_text(st, c);
                    row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
                }
                found.push_back(row);
            }
        } else {
            found.push_back(std::string("error: ") + sqlite3_errmsg(db));
        }
        // Does nothing for the null statement of a failed prepare, and has to come before the
        // close, which refuses while statements are open.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

std::vector<std::string> deep_entry_rows(const std::string& catalog) {
    return sql_rows(catalog, "SELECT rtrim(CAST(label AS TEXT)), path, size FROM deep_entries ORDER BY label, rowid");
}

std::vector<std::string> deep_disk_labels(const std::string& catalog) {
    return sql_rows(catalog, "SELECT rtrim(CAST(label AS TEXT)) FROM deep_disks ORDER BY label");
}

std::vector<std::string> schema_sql(const std::string& catalog) {
    return sql_rows(catalog, "SELECT type, name, sql FROM sqlite_schema ORDER BY name");
}

std::string run_sql(const std::string& catalog, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    // Without SQLITE_OPEN_CREATE a missing file is an error and not a new, empty database. The
    // message is copied before the close, as it belongs to the connection.
    if (sqlite3_open_v2(catalog.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
}
