#include "disk_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "catalog.h"
#include "disk/catalog_transaction.h"
#include "platform/engine/record_engine.h"
#include "platform/engine/record_engine_database.h"

namespace {

bool run_sql(sqlite3* db, const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Starts writing a committed batch's log out to the disk while the scan goes on, so that the
// flush when the run closes the catalogue finds little left to write. Only a start: what is
// durable and when stays SQLite's (the log holds no locks, so a descriptor of our own is harmless).
void start_log_writeback(sqlite3* db) {
    const char* main_file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const char* log = main_file && *main_file ? sqlite3_filename_wal(main_file) : nullptr;
    int fd = log ? ::open(log, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

}  // namespace

uint16_t begin_disk(DiskBatch& batch) {
    sqlite3* db = pc::engine_database(batch.position_block);
    if (!batch.open) {
        if (batch.committed != std::chrono::steady_clock::time_point{})
            std::this_thread::sleep_until(batch.committed + BATCH_PAUSE);
        uint16_t begun = begin_catalog_writing("add", batch.position_block);
        if (begun != STATUS_OK) return begun;
        // A batch's pages, and what each disk's savepoint keeps of them to roll back to, stay in
        // memory until the commit rather than go through files midway; the log is copied into
        // the file (and both flushed) when the run closes the catalogue, not every few commits.
        run_sql(db, "PRAGMA cache_size = -65536");
        run_sql(db, "PRAGMA temp_store = MEMORY");
        run_sql(db, "PRAGMA wal_autocheckpoint = 16384");
        batch.open = true;
        batch.disks = 0;
        batch.begun = std::chrono::steady_clock::now();
    }
    return run_sql(db, "SAVEPOINT disk") ? uint16_t{STATUS_OK} : uint16_t{pc::ENGINE_IO_ERROR};
}

bool finish_disk(DiskBatch& batch, bool completed) {
    sqlite3* db = pc::engine_database(batch.position_block);
    if (completed && run_sql(db, "RELEASE disk")) {
        ++batch.disks;
        return true;
    }
    // A walk of the engine's still reading would keep the rollback from reaching its records.
    pc::engine_idle();
    forget_deep_statements(batch.deep);
    run_sql(db, "ROLLBACK TO disk");
    run_sql(db, "RELEASE disk");
    return false;
}

bool batch_due(const DiskBatch& batch) {
    return batch.open && (batch.disks >= BATCH_DISKS || std::chrono::steady_clock::now() - batch.begun >= BATCH_TIME);
}

bool commit_batch(DiskBatch& batch, std::string& error) {
    if (!batch.open) return true;
    batch.open = false;
    batch.committed = std::chrono::steady_clock::now();
    forget_deep_statements(batch.deep);
    sqlite3* db = pc::engine_database(batch.position_block);
    if (finish_catalog_work(batch.position_block, true)) {
        start_log_writeback(db);
        return true;
    }
    error = db ? sqlite3_errmsg(db) : "the catalogue is not open";
    return false;
}

bool batch_lost(DiskBatch& batch) {
    if (!batch.open || !sqlite3_get_autocommit(pc::engine_database(batch.position_block))) return false;
    batch.open = false;
    forget_deep_statements(batch.deep);
    return true;
}
