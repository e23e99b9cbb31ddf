/*
 * Creates a catalogue file at the one path given, in the layout from catalog_file_layout, and
 * turns the engine's status into a message and an exit code.
 */
#include <cstdio>

#include "dskutil_commands.h"
#include "platform/record_engine.h"
#include "store/catalog_record.h"

int run_create(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "dskutil create: expected one PATH (try dskutil --help)\n");
        return EXIT_USAGE;
    }
    const char* path = argv[0];
    uint16_t status = pc::engine_create(path, catalog_file_layout());
    // Told apart from other failures so that the message can say that the existing file was kept.
    if (status == pc::ENGINE_FILE_EXISTS) {
        std::fprintf(stderr, "dskutil create: %s already exists; it was left as it is\n", path);
        return EXIT_FAILED;
    }
    if (status != pc::ENGINE_OK) {
        std::fprintf(stderr, "dskutil create: %s: %s (status %u)\n", path, pc::engine_status_text(status), status);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}
