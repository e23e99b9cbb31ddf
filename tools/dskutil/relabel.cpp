/*
 * Moves a disk to another label by changing its deep rows in SQL and by reading, deleting and
 * reinserting its records through the record manager. Both work on the database behind one
 * position block, within a transaction the caller has begun and must end. It also checks and
 * formats the labels used for this.
 */
#include "relabel.h"

#include <cstring>
#include <vector>

#include "disk/disk_scan.h"
#include "deep_schema.h"
#include "shown.h"
#include "sql_statement.h"
#include "text.h"
#include "platform/engine/record_engine_database.h"
#include "store/record_manager.h"

namespace {

bool move_deep_rows(sqlite3* db, const char* from, const char* to, std::string& error) {
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    // A catalogue without deep tables has nothing to move, which is a success; any other state but
    // current stops the relabelling.
    if (state == DeepSchema::missing) return true;
    if (state != DeepSchema::current) return false;
    for (const char* sql : {"UPDATE deep_disks SET label = ?2 WHERE label = ?1",
                            "UPDATE deep_entries SET label = ?2 WHERE label = ?1"}) {
        SqlStatement st;
        if (!prepare_sql(db, sql, st, error)) return false;
        // SQLITE_STATIC means SQLite keeps no copy, so both labels must outlive the statement.
        // They are bound as blobs of 11 bytes, blanks included, and in SQLite a blob never equals
        // a text.
        sqlite3_bind_blob(st.handle, 1, from, DISK_LABEL_SIZE, SQLITE_STATIC);
        sqlite3_bind_blob(st.handle, 2, to, DISK_LABEL_SIZE, SQLITE_STATIC);
        if (!step_done(db, st, error)) return false;
    }
    return true;
}

uint16_t label_get(int16_t operation, uint8_t* position_block, CatalogRecord& record, char* key) {
    uint16_t length = CATALOG_RECORD_SIZE;
    return record_manager_call(operation, position_block, record.bytes, &length, key, KEY_LABEL);
}

bool failed(std::string& error, const char* what, uint16_t status) {
    error = std::string("the record manager could not ") + what + " (status " + std::to_string(status) + ")";
    return false;
}

}  // namespace

bool editor_label(const char* word, char label[DISK_LABEL_SIZE + 1]) {
    size_t length = std::strlen(word);
    if (length == 0 || length > DISK_LABEL_SIZE) return false;
    char typed[DISK_LABEL_SIZE + 1] = {};
    for (size_t i = 0; i < length; ++i) {
        char c = word[i];
        // Bytes from 0x80 up are refused whether char is signed (negative, so below the blank) or
        // unsigned (above 0x7F).
        if (c <= ' ' || c >= 0x7F || c == '.' || c == '\\') return false;
        typed[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    pack_name(typed, label);
    return true;
}

std::string label_word(const char* label) {
    std::string text;
    append_cp437(text, std::string(label, DISK_LABEL_SIZE).c_str());
    return quoted(text.c_str());
}

bool relabel_disk(uint8_t* position_block, const char* from, const char* to, std::string& error) {
    if (!move_deep_rows(pc::engine_database(position_block), from, to, error)) return false;
    // Key 0 order, in which the records are inserted again: the disk's order stays.
    std::vector<CatalogRecord> records;
    CatalogRecord record;
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, from, DISK_LABEL_SIZE);
    uint16_t status = label_get(OP_GET_EQUAL, position_block, record, key);
    // The key buffer comes back with the key of the record found, so a changed label ends the
    // loop. All records are collected before any is deleted or inserted, so the walk never meets
    // its own changes.
    while (status == STATUS_OK && std::memcmp(key, from, DISK_LABEL_SIZE) == 0) {
        records.push_back(record);
        status = label_get(OP_GET_NEXT, position_block, record, key);
    }
    if (records.empty() && status == STATUS_KEY_NOT_FOUND) return true;
    if (status != STATUS_OK && status != STATUS_END_OF_FILE) return failed(error, "read the records", status);
    // The walk has left the position and the key past this disk, so its first record is looked up
    // again before the delete.
    std::memcpy(key, from, DISK_LABEL_SIZE);
    status = label_get(OP_GET_EQUAL, position_block, record, key);
    if (status != STATUS_OK) return failed(error, "read the records", status);
    if (!remove_disk_entries(position_block, key, KEY_LABEL)) {
        error = "the record manager could not delete the records";
        return false;
    }
    for (CatalogRecord& r : records) {
        std::memcpy(r.bytes + FIELD_LABEL, to, DISK_LABEL_SIZE);
        char scratch[256];  // the insert's key buffer
        uint16_t length = CATALOG_RECORD_SIZE;
        status = record_manager_call(OP_INSERT, position_block, r.bytes, &length, scratch, KEY_LABEL);
        if (status != STATUS_OK) return failed(error, "insert a record", status);
    }
    return true;
}
