// dskutil rename: a disk's label changed in the catalogue alone (its image is never touched):
// every record and the deep rows, in one transaction.
#include <cstdio>
#include <string>

#include "disk/catalog_transaction.h"
#include "catalog.h"
#include "commands.h"
#include "labels.h"
#include "options.h"
#include "output.h"
#include "query.h"
#include "relabel.h"
#include "shown.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil rename [--catalog=PATH] OLD NEW\n"
    "Catalogues the disk labelled OLD under the label NEW instead: every entry and what was\n"
    "read of the whole disk, all of it or nothing. Only the catalogue is written, never a disk\n"
    "or image. OLD is given exactly as it is catalogued, as for dskutil remove (same case,\n"
    "blanks quoted for the shell, up to 11 characters or ABCDEFGH.IJK). NEW is a label that\n"
    "dsklog's label editor can type, so that F2 and F3 can reach the disk: 1 to 11 printable\n"
    "ASCII characters without a blank, '.' or '\\'; letters are taken in upper case, as the\n"
    "editor types them.\n"
    "\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when the disk was renamed, 1 when OLD is not catalogued, NEW already is, or\n"
    "the catalogue could not be written (it is then unchanged), 2 for wrong usage or a catalogue\n"
    "that cannot be opened.\n";

// The outcomes are kept apart because run_rename has a message for each; only `renamed` can lead
// to EXIT_DONE.
enum class Renaming { renamed, not_catalogued, clash, not_written };

// Counts both labels and moves the disk in a single transaction, so the check and the change
// belong together. `error` is filled only by relabel_disk; it stays empty when the transaction
// itself cannot begin or finish.
Renaming rename_disk(uint8_t* position_block, const char* from, const char* to, long* entries, std::string& error) {
    if (begin_catalog_writing("rename", position_block) != STATUS_OK) return Renaming::not_written;
    *entries = entries_of_label(position_block, from);
    long taken = entries_of_label(position_block, to);
    // A missing OLD is reported before a taken NEW. If both are the same catalogued label, say
    // with 5 entries, both counts are 5 and the result is clash, so relabel_disk never runs with
    // equal labels.
    Renaming refused = *entries == 0 ? Renaming::not_catalogued : taken > 0 ? Renaming::clash : Renaming::renamed;
    if (refused != Renaming::renamed) {
        finish_catalog_work(position_block, false);
        return refused;
    }
    // The counts are tested again because one below zero is neither 0 nor greater and would get
    // past the choice above; here it leaves the work uncompleted and ends as not_written.
    bool completed = *entries > 0 && taken == 0 && relabel_disk(position_block, from, to, error);
    return finish_catalog_work(position_block, completed) ? Renaming::renamed : Renaming::not_written;
}

}  // namespace

// Validates both labels, runs the one transaction and reports only after the catalogue is closed.
int run_rename(int argc, char** argv) {
    Option options[] = {{"catalog", "PATH", false, nullptr}};
    CommandWords words{"rename", HELP, options, 1, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.size() != 2) return usage_error("rename", "OLD and NEW are to be given, two labels");
    char from[DISK_LABEL_SIZE + 1], to[DISK_LABEL_SIZE + 1];
    // The two labels follow different rules. OLD keeps its case, to match what is catalogued,
    // while NEW is put into upper case: for "abc" and "abc" the disk 'abc' becomes 'ABC', which is
    // no clash.
    if (!parse_disk_label(words.operands[0], from))
        return usage_error("rename", "%s cannot be a disk label (11 characters at most)",
                           quoted(words.operands[0]).c_str());
    if (!editor_label(words.operands[1], to))
        return usage_error("rename", "%s is not a label dsklog can type (1 to 11 characters, no blank, '.' or '\\')",
                           quoted(words.operands[1]).c_str());

    Catalog catalog;
    if (!open_catalog("rename", option_value(options[0]), CatalogUse::write, catalog)) return EXIT_NO_CATALOG;
    long entries = 0;
    std::string error;
    Renaming renaming = rename_disk(catalog.position_block, from, to, &entries, error);
    // Closed before the messages, which need only the local labels, count and error text.
    close_catalog(catalog);
    switch (renaming) {
    case Renaming::renamed:
        std::printf("renamed %s to %s: %ld entries\n", label_word(from).c_str(), label_word(to).c_str(), entries);
        break;
    case Renaming::not_catalogued:
        std::fprintf(stderr, "dskutil rename: no disk labelled %s in the catalogue\n", label_word(from).c_str());
        break;
    case Renaming::clash:
        std::fprintf(stderr, "dskutil rename: a disk labelled %s is already in the catalogue; nothing was renamed\n",
                     label_word(to).c_str());
        break;
    case Renaming::not_written:
        // The reason and its colon appear only when relabel_disk gave one; the text goes through
        // shown before it is printed.
        std::fprintf(stderr, "dskutil rename: %s: the catalogue could not be written%s%s; it is unchanged\n",
                     label_word(from).c_str(), error.empty() ? "" : ": ", shown(error.c_str()).c_str());
        break;
    }
    bool written = output_written("rename");
    return renaming == Renaming::renamed && written ? EXIT_DONE : EXIT_FAILED;
}
