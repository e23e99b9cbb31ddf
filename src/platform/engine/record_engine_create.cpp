// Making a new, empty engine file: in WAL mode (so that readers and a writer in other processes
// do not block each other), with its self-description and one index per key path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/engine/record_engine.h"
#include "platform/engine/record_engine_connect.h"
#include "platform/engine/record_engine_format.h"

namespace pc {

namespace {

bool something_at(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

int set_wal_mode(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        rc = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal" ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_finalize(st);
    return rc;
}

int build(const char* path, const FileLayout& layout) {
    configure_sqlite();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(literal_sqlite_path(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = set_wal_mode(db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = write_file_format(db, layout);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int closed = sqlite3_close(db);  // the last connection: the WAL is checkpointed into the file
    return rc == SQLITE_OK ? closed : rc;
}

}  // namespace

uint16_t engine_create(const char* path, const FileLayout& layout) {
    uint16_t status = check_file_layout(layout);
    if (status != ENGINE_OK) return status;
    if (!path || !*path) return ENGINE_CREATE_IO_ERROR;
    std::string file = path;
    // A WAL or journal left over from an earlier file of that name would be read into the new one.
    if (something_at(file) || something_at(file + "-wal") || something_at(file + "-journal")) return ENGINE_FILE_EXISTS;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? ENGINE_FILE_EXISTS : ENGINE_CREATE_IO_ERROR;
    close(fd);
    if (build(path, layout) != SQLITE_OK) {
        unlink((file + "-wal").c_str());
        unlink((file + "-shm").c_str());
        unlink(path);
        return ENGINE_CREATE_IO_ERROR;
    }
    return ENGINE_OK;
}

}  // namespace pc
