#include "platform/engine/record_engine_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/engine/record_engine_connect.h"
#include "platform/engine/record_engine_database.h"
#include "platform/engine/record_engine_format.h"
#include "platform/engine/record_engine_upgrade.h"

namespace pc {

namespace {

EngineFile files[MAX_OPEN_FILES];

// Check values tell this open apart from earlier opens of the same slot: a stale block gives 3.
uint32_t next_check() {
    static uint32_t last = std::random_device{}();
    do last += 0x9E3779B9u;
    while (last == 0);
    return last;
}

// Looks at the file before SQLite does: missing (12), not a plain file or not a SQLite file (30).
uint16_t check_host_file(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return errno == ENOENT || errno == ENOTDIR ? ENGINE_FILE_NOT_FOUND : ENGINE_IO_ERROR;
    if (!S_ISREG(info.st_mode)) return ENGINE_NOT_A_CATALOG;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ENGINE_IO_ERROR;
    static const char header[16] = "SQLite format 3";  // with its NUL: the first 16 bytes
    char first[16];
    ssize_t got = read(fd, first, sizeof first);
    close(fd);
    if (got < 0) return ENGINE_IO_ERROR;
    return got == sizeof first && std::memcmp(first, header, sizeof first) == 0 ? ENGINE_OK : ENGINE_NOT_A_CATALOG;
}

int prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
}

int prepare_statements(EngineFile& f) {
    int rc = prepare(f.db, NEXT_ID_SQL, &f.read_next_id);
    if (rc == SQLITE_OK) rc = prepare(f.db, insert_sql(f.layout, f.format), &f.insert);
    if (rc == SQLITE_OK) rc = prepare(f.db, DELETE_SQL, &f.remove);
    if (rc == SQLITE_OK) rc = prepare(f.db, "BEGIN IMMEDIATE", &f.begin);
    if (rc == SQLITE_OK) rc = prepare(f.db, "COMMIT", &f.commit);
    if (rc == SQLITE_OK) rc = prepare(f.db, "ROLLBACK", &f.rollback);
    bool utf8 = utf8_text(f.db);
    for (int k = 0; k < f.layout.key_count && rc == SQLITE_OK; ++k) {
        rc = prepare(f.db, equal_after_sql(k), &f.equal_after[k]);
        if (rc == SQLITE_OK) rc = prepare(f.db, greater_sql(k), &f.greater[k]);
        if (rc == SQLITE_OK) rc = prepare(f.db, sorted_after_sql(k, utf8), &f.sorted_after[k]);
    }
    return rc;
}

void release(EngineFile& f) {
    for (sqlite3_stmt* st : {f.read_next_id, f.insert, f.remove, f.begin, f.commit, f.rollback}) sqlite3_finalize(st);
    for (int k = 0; k < MAX_KEY_PATHS; ++k) {
        sqlite3_finalize(f.equal_after[k]);
        sqlite3_finalize(f.greater[k]);
        sqlite3_finalize(f.sorted_after[k]);
    }
    sqlite3_close_v2(f.db);  // every statement is finalized, so this closes at once
    f = EngineFile{};
}

// The page cache of one open file, in KiB: a bound, so memory stays the same however big the
// file grows. SQLite's default (2 MiB) holds the indexes of a few thousand disks' entries only:
// beyond that a walk in name order reads a page from the host for nearly every record, and a long
// transaction spills its pages to the log and reads them back.
constexpr int CACHE_KIB = 32768;
// The log is copied back into the file (checkpointed) by the commit that makes it this long, in
// pages: after a disk's directory the program checkpoints while it waits for the user instead
// (end_every_walk), and a long run of commits without such a wait pays once per 64 MiB.
constexpr int AUTOCHECKPOINT_PAGES = 16384;

// Settings of this connection only; nothing is written to the file. A commit in WAL mode need
// not wait for the disk: a killed or crashed program never loses a committed transaction, and a
// power cut can lose the last commits but never the file's consistency. The sorter of a long
// sorted walk keeps about the cache's size in memory and spills the rest to temporary files (in
// SQLITE_TMPDIR, TMPDIR or /var/tmp), never to memory, so that memory stays the same at any size.
int tune_connection(sqlite3* db) {
    std::string sql = "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -" + std::to_string(CACHE_KIB) +
                      "; PRAGMA wal_autocheckpoint = " + std::to_string(AUTOCHECKPOINT_PAGES) +
                      "; PRAGMA temp_store = FILE";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

uint16_t open_engine_file(const char* path, Position& position) {
    if (!path) return ENGINE_FILE_NOT_FOUND;
    uint16_t status = check_host_file(path);
    if (status != ENGINE_OK) return status;
    int slot = 0;
    while (slot < MAX_OPEN_FILES && files[slot].check != 0) ++slot;
    if (slot == MAX_OPEN_FILES) return ENGINE_FILE_TABLE_FULL;

    EngineFile& f = files[slot];
    Connection connection{};
    status = connect_engine_file(path, connection, f.layout);
    f.db = connection.db;
    f.read_only = connection.read_only;
    f.format = connection.format;
    if (status == ENGINE_OK && tune_connection(f.db) != SQLITE_OK) status = ENGINE_IO_ERROR;
    if (status == ENGINE_OK) {
        int rc = prepare_statements(f);
        if (rc != SQLITE_OK) status = status_of_opening(rc);
    }
    if (status != ENGINE_OK) {
        release(f);
        return status;
    }
    for (int k = 0; k < f.layout.key_count; ++k) f.key_lengths[k] = key_path_length(f.layout.keys[k]);
    f.check = next_check();
    position = Position{};
    position.check = f.check;
    position.slot = static_cast<uint16_t>(slot);
    return ENGINE_OK;
}

EngineFile* engine_file(const Position& position) {
    if (position.check == 0 || position.slot >= MAX_OPEN_FILES) return nullptr;
    EngineFile& f = files[position.slot];
    return f.check == position.check ? &f : nullptr;
}

sqlite3* engine_database(const uint8_t* position_block) {
    EngineFile* file = engine_file(load_position(position_block));
    return file ? file->db : nullptr;
}

void close_engine_file(EngineFile& file) {
    end_walk(file);
    release(file);  // closing the connection rolls back a transaction left open
}

namespace {

// Only the insert names the key columns: SQLite prepares the other statements again by itself.
int prepare_insert(EngineFile& f) {
    sqlite3_finalize(f.insert);
    f.insert = nullptr;
    return prepare(f.db, insert_sql(f.layout, f.format), &f.insert);
}

}  // namespace

int bring_format_up_to_date(EngineFile& f) {
    if (f.format == FORMAT_COMPUTED_KEYS) return SQLITE_OK;
    end_walk(f);
    f.upgraded = true;
    int rc = upgrade_file_format(f.db, f.layout, f.format);
    if (rc == SQLITE_OK) rc = prepare_insert(f);
    // A damaged file of the first format whose key copies clash on a unique key cannot be rebuilt.
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? SQLITE_CORRUPT : rc;
}

void settle_format(EngineFile& f) {
    if (!f.upgraded || !sqlite3_get_autocommit(f.db)) return;  // a commit that failed leaves it open
    f.upgraded = false;
    int format = 0;
    // Rolled back: the first format again. Should the statement fail to follow, an Insert fails with
    // a status rather than write the wrong columns.
    if (stored_format(f.db, format) != SQLITE_OK || format == f.format) return;
    f.format = format;
    prepare_insert(f);
}

void end_every_walk() {
    for (EngineFile& f : files) {
        if (f.check == 0) continue;
        end_walk(f);
        // What this open wrote since the last wait goes from the log into the file now, while no
        // one waits for it; without waiting for other processes' readers or writers.
        sqlite3_int64 changes = sqlite3_total_changes64(f.db);
        if (changes == f.changes_checkpointed || !sqlite3_get_autocommit(f.db)) continue;
        sqlite3_wal_checkpoint_v2(f.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        f.changes_checkpointed = changes;
    }
}

void end_walk(EngineFile& file) {
    if (file.walk) sqlite3_reset(file.walk);
    file.walk = nullptr;
}

}  // namespace pc
