// dskutil create: an empty catalogue file; never overwrites. A path that dsklog cannot take is
// made all the same (dskutil can use it), with a warning.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/startup_config.h"
#include "commands.h"
#include "options.h"
#include "output.h"
#include "shown.h"
#include "platform/engine/record_engine.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil create PATH\n"
    "Makes an empty catalogue file at PATH for dsklog and dskutil. An existing file is never\n"
    "overwritten. dsklog opens paths of at most 79 characters; a longer PATH is made all the\n"
    "same, with a warning, for dskutil's --catalog=PATH.\n"
    "\n"
    "Exit status: 0 done, 1 when the file could not be made, 2 for wrong usage.\n";

}  // namespace

// Checks the words, has the engine create the file, then maps its status to a message and exit
// code. An existing file is told apart first, then a system error with a known reason, then
// whatever else failed.
int run_create(int argc, char** argv) {
    CommandWords words{"create", HELP, nullptr, 0, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.size() != 1) return usage_error("create", "expected one PATH");
    const char* path = words.operands[0];
    std::string name = shown(path);
    // Cleared so that a non-zero value afterwards comes from this call, and saved right after it,
    // before the printing can change it.
    errno = 0;
    uint16_t status = pc::engine_create(path, catalog_file_layout());
    int reason = errno;
    if (status == STATUS_FILE_EXISTS) {
        std::fprintf(stderr, "dskutil create: %s already exists; it was left as it is\n", name.c_str());
        return EXIT_FAILED;
    }
    // Without an errno there is no system reason to print, so the same status falls through to the
    // engine's own text below.
    if (status == STATUS_CREATE_IO_ERROR && reason != 0) {
        std::fprintf(stderr, "dskutil create: cannot make %s: %s\n", name.c_str(), std::strerror(reason));
        return EXIT_FAILED;
    }
    if (status != STATUS_OK) {
        std::fprintf(stderr, "dskutil create: cannot make %s: %s (status %u)\n", name.c_str(),
                     pc::engine_status_text(status), status);
        return EXIT_FAILED;
    }
    // CATALOG_PATH_SIZE counts the terminator, which strlen does not: with a limit of 79
    // characters, a path of 79 passes and one of 80 is warned about. The exit code is unaffected.
    if (std::strlen(path) >= CATALOG_PATH_SIZE)
        std::fprintf(stderr, "dskutil create: warning: %s is longer than %d characters: dsklog cannot open it, only "
                             "dskutil can (--catalog=PATH)\n", name.c_str(), CATALOG_PATH_SIZE - 1);
    return output_written("create") ? EXIT_DONE : EXIT_FAILED;
}
