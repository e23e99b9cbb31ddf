/*
 * Opens, closes and starts writes on a catalogue through the record manager, which is given the
 * same position block on each call. open_catalog boots the substitute PC, settles the path and
 * turns a failing status into a message on stderr. begin_catalog_writing works on the position
 * block of a catalogue already open.
 */
#include "catalog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup_config.h"
#include "disk/catalog_transaction.h"
#include "platform/pc/machine.h"
#include "shown.h"
#include "platform/engine/record_engine.h"

namespace {

constexpr int16_t OPEN_MODE_NORMAL = -1;

// The path dsklog computes: the DSKLOG prefix and dsklog.dbf (its switches play no part here).
bool dsklog_catalog_path(const char* command, std::string& path) {
    char program[] = "dskutil";
    // Built as an argument list with a program name and no switches, in a writable array because
    // argv elements are not const.
    char* argv[] = {program, nullptr};
    StartupConfig config = load_startup_config(1, argv);
    if (config.catalog_path_too_long) {
        std::fprintf(stderr, "dskutil %s: the catalogue path %s is longer than 79 characters (DSKLOG too long?)\n",
                     command, shown(config.rejected_path).c_str());
        return false;
    }
    path = config.catalog_path;
    return true;
}

// DSKLOG is a prefix: "/x/c3" makes "/x/c3dsklog.dbf". When it names a folder, it most likely
// lacks its trailing "/".
void hint_trailing_slash(const char* command) {
    const char* prefix = std::getenv("DSKLOG");
    // The empty string must be ruled out before the last character is looked at, or the index
    // would fall before its start.
    if (!prefix || !*prefix || prefix[std::strlen(prefix) - 1] == '/') return;
    struct stat info;
    if (stat(prefix, &info) != 0 || !S_ISDIR(info.st_mode)) return;
    std::fprintf(stderr, "dskutil %s: DSKLOG=%s names a folder but lacks its trailing /; for the catalogue in it set "
                         "DSKLOG=%s/\n", command, shown(prefix).c_str(), shown(prefix).c_str());
}

// A Begin Transaction tells whether the catalogue can be written (a busy one can, later).
bool read_only(Catalog& catalog) {
    // Tries a transaction without waiting and ends it at once if it began, so that none stays open
    // after the probe. Any status but STATUS_READ_ONLY counts as writable here; other failures are
    // left for the real write to meet.
    uint16_t status = begin_catalog_status(catalog.position_block, false);
    if (status == STATUS_OK) finish_catalog_work(catalog.position_block, false);
    return status == STATUS_READ_ONLY;
}

}  // namespace

bool open_catalog(const char* command, const char* path_option, CatalogUse use, Catalog& catalog) {
    pc::boot(pc::MachineConfig{}, nullptr);
    // A path given by option is used as it stands; the 79-character check applies only to the one
    // computed from DSKLOG.
    if (path_option) {
        catalog.path = path_option;
    } else if (!dsklog_catalog_path(command, catalog.path)) {
        return false;
    }
    char owner[1] = {'\0'};
    uint16_t length = 0;
    // The call gets a writable copy as its key, so catalog.path stays intact for the messages and
    // the caller.
    std::string key = catalog.path;
    uint16_t status = record_manager_call(OP_OPEN, catalog.position_block, owner, &length, key.data(),
                                          OPEN_MODE_NORMAL);
    // Kept in a named string because `path` points into it throughout the switch.
    std::string shown_path = shown(catalog.path.c_str());
    const char* path = shown_path.c_str();
    switch (status) {
    case STATUS_OK:
        // A reader returns here without the probe, so a read-only catalogue still opens for it.
        if (use == CatalogUse::read || !read_only(catalog)) return true;
        std::fprintf(stderr, "dskutil %s: the catalogue %s is read-only\n", command, path);
        // The open itself succeeded, so it is undone here: false tells the caller that there is no
        // open catalogue to close.
        close_catalog(catalog);
        break;
    case STATUS_FILE_NOT_FOUND:
        std::fprintf(stderr, "dskutil %s: no catalogue file %s (make one with: dskutil create %s)\n", command, path,
                     quoted(catalog.path.c_str()).c_str());
        // The hint concerns DSKLOG, which had no part in a path given by option.
        if (!path_option) hint_trailing_slash(command);
        break;
    case STATUS_NOT_A_CATALOG:
        std::fprintf(stderr, "dskutil %s: %s is not a catalogue file; it was left as it is\n", command, path);
        break;
    case STATUS_READ_ONLY:
        std::fprintf(stderr, "dskutil %s: the catalogue %s is read-only, and its write-ahead log (%s-wal) cannot be "
                             "read without writing beside it\n", command, path, path);
        break;
    case STATUS_DISK_FULL:
        std::fprintf(stderr, "dskutil %s: cannot open the catalogue %s: the disk is full\n", command, path);
        break;
    default:
        std::fprintf(stderr, "dskutil %s: cannot open the catalogue %s: %s (status %u)\n", command, path,
                     pc::engine_status_text(status), status);
        break;
    }
    return false;
}

void close_catalog(Catalog& catalog) {
    uint16_t length = 0;
    record_manager_call(OP_CLOSE, catalog.position_block, nullptr, &length, nullptr, 0);
}

uint16_t begin_catalog_writing(const char* command, uint8_t* position_block) {
    // The first try does not wait, so the user sees the message before the program pauses;
    // statuses other than busy go straight back to the caller.
    uint16_t status = begin_catalog_status(position_block, false);
    if (status != STATUS_BUSY) return status;
    std::fprintf(stderr, "dskutil %s: the catalogue is busy (another program is writing it); waiting up to %d s\n",
                 command, pc::engine_busy_wait_seconds());
    return begin_catalog_status(position_block, true);
}
