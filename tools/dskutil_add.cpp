// dskutil add: each image one disk, as F1 (F2 with --update) would catalogue it; a line for each
// disk skipped or failed, a summary line at the end.
#include <cstdio>
#include <string>

#include "dskutil_add_disk.h"
#include "dskutil_catalog.h"
#include "dskutil_commands.h"
#include "dskutil_drive.h"
#include "dskutil_options.h"
#include "dskutil_progress.h"
#include "dskutil_text.h"

namespace {

// read_command_words prints this on --help. The options named here, the options array in run_add
// and the exit codes it returns describe one interface, so a change to one has to be carried into
// the others.
constexpr const char* HELP =
    "Usage: dskutil add [--update] [--label-from-name] [--catalog=PATH] IMAGE...\n"
    "Catalogues each disk image or device as one disk, as F1 in dsklog does: its root\n"
    "directory under its volume label, all of it or nothing. Images are only read.\n"
    "\n"
    "  --update           replace a disk that is already catalogued, as F2 does\n"
    "                     (without it such a disk is skipped)\n"
    "  --label-from-name  catalogue an unlabelled image under a label made from its file\n"
    "                     name (upper case, at most 11 characters), without writing it\n"
    "                     into the image (without it such an image is skipped)\n"
    "  --catalog=PATH     the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when no image failed, 1 when some did (each is named on standard error),\n"
    "2 for wrong usage or a catalogue that cannot be opened.\n";

// Totals over the whole run. The first four count images, while entries sums catalogue records:
// two added disks with 10 and 15 records give added 2 and entries 25.
struct Tally {
    long added = 0, updated = 0, skipped = 0, failed = 0, entries = 0;
};

// The label is held in code page 437, so it goes through append_cp437 before it reaches a message.
std::string label_text(const DiskResult& r) {
    std::string text;
    append_cp437(text, r.label);
    return text;
}

// Counts the outcome and writes its line, if it has one: skips on stdout, failures on stderr.
void report(const char* image, const DiskResult& r, Tally& tally) {
    // Can be added before the outcome is looked at, because add_labelled_image leaves entries at 0
    // whenever it put no records of the disk into the catalogue.
    tally.entries += r.entries;
    std::string label = label_text(r);
    switch (r.outcome) {
    // Added and updated disks stay silent and show up in the summary alone. The has_line test in
    // run_add names the same two outcomes, so a case that starts or stops printing must be changed
    // there too.
    case DiskOutcome::added: ++tally.added; return;
    case DiskOutcome::updated: ++tally.updated; return;
    // Counts as an update because the old records were removed, but gets a line of its own since
    // the new scan left none in their place.
    case DiskOutcome::emptied:
        ++tally.updated;
        std::printf("updated %s: the disk %s has no entries now and has left the catalogue\n", image, label.c_str());
        break;
    case DiskOutcome::already_catalogued:
        ++tally.skipped;
        std::printf("skipped %s: a disk labelled %s is already in the catalogue (--update replaces it)\n", image,
                    label.c_str());
        break;
    case DiskOutcome::unlabelled:
        ++tally.skipped;
        std::printf("skipped %s: the disk has no label (--label-from-name takes one from the file name)\n", image);
        break;
    case DiskOutcome::no_label_in_name:
        ++tally.skipped;
        std::printf("skipped %s: the disk has no label and its file name gives none\n", image);
        break;
    case DiskOutcome::empty:
        ++tally.skipped;
        std::printf("skipped %s: the disk %s has no entries; nothing was catalogued\n", image, label.c_str());
        break;
    case DiskOutcome::unreadable:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the image cannot be read (%s); nothing of it was catalogued\n", image,
                     critical_error_text(r.critical_error));
        break;
    case DiskOutcome::busy:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the catalogue stayed busy (another program is writing it); the disk was "
                             "not catalogued\n", image);
        break;
    case DiskOutcome::not_written:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the catalogue could not be written; it is unchanged for this disk\n",
                     image);
        break;
    }
    // Skips go to stdout, which may be buffered, and failures to stderr. Flushing after each line
    // keeps them in image order when both end up in the same place.
    std::fflush(stdout);
}

}  // namespace

int run_add(int argc, char** argv) {
    // The order matters: the code below reads these entries by index, 0 for --update, 1 for
    // --label-from-name and 2 for --catalog=. read_command_words fills in given and value in
    // place, and the 3 passed to words must match the array's length.
    Option options[] = {{"--update", false, nullptr}, {"--label-from-name", false, nullptr},
                        {"--catalog=", false, nullptr}};
    CommandWords words{"add", HELP, options, 3, {}};
    int exit_code = EXIT_DONE;
    // The words are checked before the catalogue is opened, so --help and wrong usage end the
    // command without touching it.
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.empty()) return usage_error("add", "no IMAGE given");
    AddSettings settings{options[0].given, options[1].given};

    Catalog catalog;
    if (!open_catalog("add", options[2].given ? options[2].value : nullptr, catalog)) return EXIT_NO_CATALOG;
    Tally tally;
    Progress progress = start_progress(words.operands.size());
    // A skipped or failed image does not stop the loop; each image has its own transaction, so the
    // disks catalogued before it stay.
    for (const char* image : words.operands) {
        DiskResult result = add_image(catalog.position_block, image, settings);
        // The progress display is cleared before report prints, or the message would run into it;
        // progress_step then brings it back up to date.
        bool has_line = result.outcome != DiskOutcome::added && result.outcome != DiskOutcome::updated;
        if (has_line) progress_clear(progress);
        report(image, result, tally);
        progress_step(progress, result.entries);
    }
    progress_clear(progress);
    close_catalog(catalog);
    std::printf("added %ld, updated %ld, skipped %ld, failed %ld; entries catalogued: %ld\n", tally.added, tally.updated,
                tally.skipped, tally.failed, tally.entries);
    // Skipped images do not affect the exit code: added 3, skipped 2, failed 0 ends with
    // EXIT_DONE, while a single failure gives EXIT_FAILED.
    return tally.failed > 0 ? EXIT_FAILED : EXIT_DONE;
}
