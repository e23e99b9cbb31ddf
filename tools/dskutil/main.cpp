// dskutil: work on catalogue files from the shell. The first word names a subcommand of the table.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "output.h"
#include "shown.h"

namespace {

// Both the help text and the lookup in main run through this table, so a row added here is listed
// and callable at once, and the order of the rows is the order of the help.
const Subcommand SUBCOMMANDS[] = {
    {"create", "PATH", "make an empty catalogue file at PATH (never overwrites)", run_create},
    {"add", "IMAGE...", "catalogue disk images, each as F1 adds a disk (F2 with --update)", run_add},
    {"find", "PATTERN...", "list the entries whose NAME.EXT, long name or path fits a pattern (* and ?)", run_find},
    {"export", "", "write every entry as CSV or JSON", run_export},
    {"stats", "", "count disks, entries and bytes; the most common extensions", run_stats},
    {"remove", "LABEL...", "take disks out of the catalogue, by their labels as stored", run_remove},
    {"disks", "", "list the catalogued disks: serial, entries, bytes, free, image, read whole or not", run_disks},
    {"dups", "", "list files and whole disks catalogued more than once, most wasted bytes first", run_dups},
    {"verify", "IMAGE...", "compare disk images with their catalogued disks: added, removed, changed", run_verify},
    {"rename", "OLD NEW", "catalogue a disk under another label (the catalogue alone)", run_rename},
    {"note", "LABEL TEXT", "set the note of a disk read whole", run_note},
};

void print_usage(FILE* out) {
    std::fprintf(out, "Usage: dskutil COMMAND [ARGUMENTS]\n       dskutil --help | --version\n\nCommands:\n");
    for (const Subcommand& c : SUBCOMMANDS) {
        // Name and arguments are joined first so that they pad as one column: "verify IMAGE..."
        // has 15 characters and gets 5 blanks up to the width of 20. A longer head would push its
        // summary to the right.
        char head[40];
        std::snprintf(head, sizeof head, "%s %s", c.name, c.arguments);
        std::fprintf(out, "  %-20s %s\n", head, c.summary);
    }
    std::fprintf(out, "\nEvery command but create works on dsklog's catalogue (DSKLOG followed by dsklog.dbf)\n"
                      "or on the one named with --catalog=PATH. dskutil COMMAND --help shows its options.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "dskutil: no command given (try dskutil --help)\n");
        return EXIT_USAGE;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0) {
        print_usage(stdout);
        // Help that was asked for is the command's result, so losing it on standard output counts
        // as a failure; nullptr because no subcommand is running.
        return output_written(nullptr) ? EXIT_DONE : EXIT_FAILED;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::printf("dskutil " DSKLOG_VERSION "\n");
        return output_written(nullptr) ? EXIT_DONE : EXIT_FAILED;
    }
    // The match is exact, with no abbreviations. The command sees its own name as argv[0]: for
    // `dskutil add A.IMG`, argc 3 becomes 2 and the words are "add" and "A.IMG".
    for (const Subcommand& c : SUBCOMMANDS)
        if (std::strcmp(word, c.name) == 0) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "dskutil: unknown command %s (try dskutil --help)\n", quoted(word).c_str());
    return EXIT_USAGE;
}
