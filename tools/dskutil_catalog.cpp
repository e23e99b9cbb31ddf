/*
 * Finds, opens and closes the catalogue file through the record manager. open_catalog boots the
 * substitute PC before anything else, takes the path from the option or from dsklog's own
 * configuration, and turns a failed open into one message. The position block it fills in stands
 * for the open file in later calls, so the same Catalog has to be handed to close_catalog.
 */
#include "dskutil_catalog.h"

#include <cstdio>

#include "app/startup_config.h"
#include "platform/machine.h"
#include "platform/record_engine.h"

namespace {

constexpr int16_t OPEN_MODE_NORMAL = -1;

// The path dsklog computes: the DSKLOG prefix and dsklog.dbf (its switches play no part here).
bool dsklog_catalog_path(const char* command, std::string& path) {
    // load_startup_config expects arguments shaped like those of main, hence the writable program
    // name and the closing nullptr; a count of 1 means that it sees no switches.
    char program[] = "dskutil";
    char* argv[] = {program, nullptr};
    StartupConfig config = load_startup_config(1, argv);
    if (config.catalog_path_too_long) {
        std::fprintf(stderr, "dskutil %s: the catalogue path %s is longer than 79 characters (DSKLOG too long?)\n",
                     command, config.rejected_path);
        return false;
    }
    path = config.catalog_path;
    return true;
}

}  // namespace

bool open_catalog(const char* command, const char* path_option, Catalog& catalog) {
    pc::boot(pc::MachineConfig{}, nullptr);
    if (path_option) {
        catalog.path = path_option;
    } else if (!dsklog_catalog_path(command, catalog.path)) {
        return false;
    }
    char owner[1] = {'\0'};
    uint16_t length = 0;
    // The record manager takes the path as a writable key buffer, so it gets a copy and
    // catalog.path stays intact for the messages.
    std::string key = catalog.path;
    uint16_t status = record_manager_call(OP_OPEN, catalog.position_block, owner, &length, key.data(),
                                          OPEN_MODE_NORMAL);
    const char* path = catalog.path.c_str();
    switch (status) {
    case STATUS_OK: return true;
    case pc::ENGINE_FILE_NOT_FOUND:
        std::fprintf(stderr, "dskutil %s: no catalogue file %s (make one with: dskutil create %s)\n", command, path,
                     path);
        break;
    case pc::ENGINE_NOT_A_CATALOG:
        std::fprintf(stderr, "dskutil %s: %s is not a catalogue file; it was left as it is\n", command, path);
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
