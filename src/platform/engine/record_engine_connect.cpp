#include "platform/engine/record_engine_connect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/engine/record_engine_format.h"

namespace pc {

namespace {

constexpr int DEFAULT_BUSY_WAIT_SECONDS = 60;
constexpr int STATEMENT_JOURNAL_SPILL_BYTES = 4 << 20;
constexpr long MAX_BUSY_WAIT_SECONDS = 24L * 60 * 60;

enum class Access { read_write, read_only, immutable };

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A URI for SQLite that names `path` literally, every byte that is not plain percent-encoded.
std::string read_only_uri(const std::string& path, bool immutable) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = path[0] == '/' ? "file://" : "file:./";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

int open_connection(const std::string& path, Access access, sqlite3** db) {
    configure_sqlite();
    if (access == Access::read_write)
        return sqlite3_open_v2(literal_sqlite_path(path.c_str()).c_str(), db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return sqlite3_open_v2(read_only_uri(path, access == Access::immutable).c_str(), db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

bool disk_full(sqlite3* db) {
    return db && ((sqlite3_errcode(db) & 0xFF) == SQLITE_FULL || sqlite3_system_errno(db) == ENOSPC);
}

// Opens and reads the layout; the connection stays open only when that worked.
uint16_t attach(const std::string& path, Access access, sqlite3** db, FileLayout& layout, int& format) {
    int rc = open_connection(path, access, db);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(*db, busy_wait_ms(true));
    uint16_t status = rc == SQLITE_OK ? read_file_format(*db, layout, format) : uint16_t{ENGINE_IO_ERROR};
    if (status != ENGINE_OK && disk_full(*db)) status = ENGINE_DISK_FULL;
    if (status != ENGINE_OK) {
        sqlite3_close_v2(*db);
        *db = nullptr;
    }
    return status;
}

}  // namespace

void configure_sqlite() {
    // A statement that fires a trigger keeps the pages it changes in a statement journal, which
    // SQLite moves to a temporary file past 64 KiB and leaves there for the rest of the
    // transaction: every later Insert then writes its pages to that file. Only a statement that
    // changes more than a few MiB needs the file.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK &&
                                   sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, STATEMENT_JOURNAL_SPILL_BYTES) == SQLITE_OK;
    (void)configured;
}

int busy_wait_ms(bool wait) { return wait ? engine_busy_wait_seconds() * 1000 : 0; }

uint16_t connect_engine_file(const char* path_text, Connection& connection, FileLayout& layout) {
    std::string path = path_text, wal = path + "-wal", shm = path + "-shm";
    bool had_wal = exists(wal), had_shm = exists(shm);
    bool folder_writable = access(folder_of(path).c_str(), W_OK) == 0;
    bool writable = folder_writable && access(path.c_str(), W_OK) == 0;

    // Without a -wal the file holds everything committed, so it can be read as it lies, with
    // nothing made beside it. (A writer that starts meanwhile could only make this look fail.)
    sqlite3* db = nullptr;
    uint16_t status = attach(path, had_wal ? Access::read_only : Access::immutable, &db, layout, connection.format);
    sqlite3_close_v2(db);
    if (status != ENGINE_OK) return status;

    // A read-only connection shares the -shm of the file's writers where there can be writers.
    Access access = writable ? Access::read_write
                    : !folder_writable && !had_wal ? Access::immutable
                                                   : Access::read_only;
    status = attach(path, access, &connection.db, layout, connection.format);
    if (status == ENGINE_DISK_FULL) {
        // What this open made on a full disk is no one's: another process would have failed alike.
        if (!had_wal) unlink(wal.c_str());
        if (!had_shm) unlink(shm.c_str());
    }
    connection.read_only = status == ENGINE_OK && sqlite3_db_readonly(connection.db, "main") == 1;
    return status;
}

int engine_busy_wait_seconds() {
    const char* text = std::getenv("DSKLOG_BUSY_WAIT");
    if (!text || !*text) return DEFAULT_BUSY_WAIT_SECONDS;
    char* end = nullptr;
    errno = 0;
    long seconds = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || seconds < 0 || seconds > MAX_BUSY_WAIT_SECONDS) return DEFAULT_BUSY_WAIT_SECONDS;
    return static_cast<int>(seconds);
}

}  // namespace pc
