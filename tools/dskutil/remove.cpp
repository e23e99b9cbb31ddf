// dskutil remove: each label's disk out of the catalogue, as F3 removes one, in a transaction of
// its own. Labels are taken exactly as the catalogue keys them, so that a disk whose label F3
// cannot type (lower case, a blank, written by another tool) can be removed too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disk/catalog_transaction.h"
#include "disk/disk_scan.h"
#include "catalog.h"
#include "commands.h"
#include "labels.h"
#include "options.h"
#include "output.h"
#include "query.h"
#include "relabel.h"
#include "shown.h"
#include "text.h"
#include "store/record_manager.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil remove [--catalog=PATH] LABEL...\n"
    "Removes each disk from the catalogue, as F3 in dsklog does: every entry catalogued under\n"
    "its label, all of them or none. A LABEL is given exactly as it is catalogued, in the same\n"
    "case and with its blanks (quoted for the shell: 'My Disk'), up to 11 characters or in the\n"
    "dotted form ABCDEFGH.IJK; it is padded with blanks to 11, as dsklog keys a label.\n"
    "\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when every disk was removed, 1 when a label is not catalogued or a disk could\n"
    "not be removed (each is named on standard error), 2 for wrong usage or a catalogue that\n"
    "cannot be opened.\n";

// not_written covers a transaction that could not begin as well as work that did not complete.
enum class Removal { removed, not_catalogued, not_written };

// Removes one disk in a transaction of its own. Once begin_catalog_writing has succeeded, both
// ways out go through finish_catalog_work, which is told whether the work was completed; a new
// return added here must do the same.
Removal remove_label(uint8_t* position_block, const char* label, long* entries) {
    if (begin_catalog_writing("remove", position_block) != STATUS_OK) return Removal::not_written;
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, label, DISK_LABEL_SIZE);
    *entries = entries_of_label(position_block, label);
    CatalogRecord record;
    uint16_t length = CATALOG_RECORD_SIZE;
    // Besides testing for the label, this sets the position and the key that remove_disk_entries
    // is then given; relabel_disk does the same before its delete.
    uint16_t status = record_manager_call(OP_GET_EQUAL, position_block, record.bytes, &length, key, KEY_LABEL);
    // Only when the count and the lookup agree is the label reported as not catalogued. If they
    // differ, the work is not completed and the result is not_written.
    if (status == STATUS_KEY_NOT_FOUND && *entries == 0) {
        finish_catalog_work(position_block, false);
        return Removal::not_catalogued;
    }
    // The order matters: the delete runs only after a positive count and a successful lookup.
    bool completed = *entries > 0 && status == STATUS_OK && remove_disk_entries(position_block, key, KEY_LABEL);
    return finish_catalog_work(position_block, completed) ? Removal::removed : Removal::not_written;
}

// The line on stderr for a label that is not catalogued, naming a label alike to it if there is one.
void report_not_catalogued(uint8_t* position_block, const char* label) {
    std::vector<std::string> alike;
    catalogued_labels_alike(position_block, label, alike);
    std::string hint;
    // Only the first similar label is named. label_word reads 11 bytes, so the string must hold a
    // whole padded label.
    if (!alike.empty()) hint = " (labels are given as catalogued: " + label_word(alike[0].c_str()) + "?)";
    std::fprintf(stderr, "dskutil remove: no disk labelled %s in the catalogue%s\n", label_word(label).c_str(),
                 hint.c_str());
}

}  // namespace

// Checks all the words first, then removes the disks one after another and sums up the outcome in
// the exit status.
int run_remove(int argc, char** argv) {
    Option options[] = {{"catalog", "PATH", false, nullptr}};
    CommandWords words{"remove", HELP, options, 1, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.empty()) return usage_error("remove", "no LABEL given");
    std::vector<std::string> labels;
    // Every label is parsed before the catalogue is opened, so one that cannot be a label ends the
    // command with no disk removed, even if those before it were good.
    for (const char* word : words.operands) {
        char label[DISK_LABEL_SIZE + 1];
        if (!parse_disk_label(word, label))
            return usage_error("remove", "%s cannot be a disk label (11 characters at most)", quoted(word).c_str());
        labels.emplace_back(label, DISK_LABEL_SIZE);
    }

    Catalog catalog;
    if (!open_catalog("remove", option_value(options[0]), CatalogUse::write, catalog)) return EXIT_NO_CATALOG;
    bool all_removed = true;
    // A failure does not stop the loop, and disks already removed stay removed, since each has its
    // own transaction. A label given twice is removed the first time and reported as not
    // catalogued the second.
    for (const std::string& label : labels) {
        long entries = 0;
        Removal removal = remove_label(catalog.position_block, label.c_str(), &entries);
        if (removal == Removal::removed) {
            std::printf("removed %s: %ld entries\n", label_word(label.c_str()).c_str(), entries);
            flush_output();
            continue;
        }
        all_removed = false;
        if (removal == Removal::not_catalogued) {
            report_not_catalogued(catalog.position_block, label.c_str());
        } else {
            std::fprintf(stderr, "dskutil remove: %s: the catalogue could not be written; the disk is still in it\n",
                         label_word(label.c_str()).c_str());
        }
    }
    close_catalog(catalog);
    bool written = output_written("remove");
    // Output that could not be written also gives EXIT_FAILED, even though the disks are gone from
    // the catalogue by then.
    return all_removed && written ? EXIT_DONE : EXIT_FAILED;
}
