// dskutil add: each image one disk, as F1 (F2 with --on-clash=update) would catalogue it; a line for each
// disk skipped or failed, a summary line at the end.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "add_disk.h"
#include "archive_collect.h"
#include "catalog.h"
#include "commands.h"
#include "disk_batch.h"
#include "drive.h"
#include "find_index.h"
#include "image_operands.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "scan_pool.h"
#include "shown.h"
#include "text.h"

namespace {

// Expands the operands into one list of disks, takes the pool's scan of each in list order and
// hands it to add_image, which writes inside the current batch's transaction. Outcomes queue up as
// Pending entries, because a disk already written can still be lost until its batch commits; once
// the commit has succeeded or failed they are told in order and counted. The counts give the
// summary line and the exit status. The labels met so far are shared with add_image, and two flags
// shared with the signal handler decide whether an interrupt ends the process at once or after a
// commit.
constexpr const char* HELP =
    "Usage: dskutil add [--update] [--label-from-name] [--on-clash=skip|update|serial]\n"
    "                   [--root-only] [--no-hash] [--no-archives] [--partition=N]\n"
    "                   [--catalog=PATH] IMAGE...\n"
    "Catalogues each disk image or device as one disk, all of it or nothing: its root\n"
    "directory under its volume label, as F1 in dsklog does, and the whole disk (every\n"
    "directory, each entry's full path and long name, CRC-32 and SHA-256 of each file, the\n"
    "disk's serial, geometry, free space and the image's SHA-256). Images are only read.\n"
    "\n"
    "  --on-clash=skip|update|serial\n"
    "                     a disk whose label is already catalogued: skipped (the default),\n"
    "                     replacing the catalogued disk as F2 does, or catalogued under its\n"
    "                     volume serial number written as a label (1A2B-3C4D); skipped when\n"
    "                     that label is catalogued too or the disk has no serial number\n"
    "  --update           the same as --on-clash=update\n"
    "  --label-from-name  catalogue an unlabelled image under a label made from its file\n"
    "                     name (upper case, at most 11 characters, only characters that\n"
    "                     dsklog's label editor can type), without writing it into the\n"
    "                     image (without it such an image is skipped)\n"
    "  --root-only        the root directory alone, as dsklog reads a disk\n"
    "  --no-hash          read the whole disk without the files' checksums (quicker)\n"
    "  --no-archives      leave archives' members out. Without it the members of ZIP, LHA/LZH,\n"
    "                     ARJ, ARC, CAB, 7z and RAR files (told by content) are entries under\n"
    "                     the archive's path (\\GAMES\\DOOM.ZIP\\DOOM.EXE) with their stored sizes\n"
    "                     and times and the checksums of their content, unpacked in memory only\n"
    "                     (up to 64 MiB a member); archives in them are listed one level deep,\n"
    "                     and a damaged archive is marked damaged with the members before it\n"
    "  --partition=N      partition N (1 up) of each partitioned image, instead of its first\n"
    "                     FAT partition\n"
    "  --catalog=PATH     the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "An image is known by its content, never by its name: a raw image or device (FAT12, FAT16,\n"
    "FAT32, or a DOS 1.x disk without a parameter block), a floppy image container (ImageDisk,\n"
    "TeleDisk, CopyQM, CPCEMU or extended DSK, ApriDisk), a partitioned image (MBR or GPT),\n"
    "or any of these packed with gzip or in a ZIP archive; a ZIP of several images is a disk\n"
    "for each, named FILE@MEMBER. IMAGE may be FILE@MEMBER or FILE@N to name one of them. A\n"
    "folder is walked, with its subfolders, for images: other files are passed over, and one\n"
    "that cannot be read is named. Nothing is ever unpacked to disk; a packed image that would\n"
    "unpack past 64 MiB (a floppy container) or 4 GiB, or 1000 times its size, is refused.\n"
    "Other than folders, only regular files and block devices are read; anything else (a FIFO)\n"
    "is skipped. Two images of one label in a run: the second is skipped, whatever --on-clash says.\n"
    "A file whose cluster chain is damaged is catalogued marked so; a directory cycle or\n"
    "nesting deeper than 32 levels is left out with a warning. A disk that cannot be read\n"
    "whole is not catalogued.\n"
    "Images are read side by side and written in their order, several disks a transaction,\n"
    "each all or nothing; Ctrl-C keeps the disks done so far and ends the run.\n"
    "\n"
    "Exit status: 0 when no image failed, 1 when some did or had the label of an earlier image\n"
    "(each is named on standard error), 2 for wrong usage or a catalogue that cannot be opened.\n";

// Each image raises exactly one of added, updated, skipped and failed, so together they equal the
// number of images told. A disk that left the catalogue because it is now empty counts as updated.
struct Tally {
    long added = 0, updated = 0, skipped = 0, failed = 0, entries = 0;
    long clashed = 0;  // of the skipped: the label of an earlier image of the run
};

// What a file that holds no disk is, for its line; nullptr for a regular file, a block device or
// a path that names nothing (which the drive reports as missing). Only a look at the file's kind:
// opening a FIFO would wait for a writer.
const char* not_an_image(const char* path) {
    struct stat info;
    // stat follows symbolic links, so a link to an image passes as a regular file. A failing stat
    // also gives nullptr, which leaves a missing path to the read that follows and its own
    // message.
    if (stat(path, &info) != 0 || S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode)) return "a character device";
    return "not a regular file";
}

// Labels are held as code page 437 bytes, so they are converted here before they go into a
// message.
std::string cp437_text(const char* label) {
    std::string text;
    append_cp437(text, label);
    return text;
}

std::string label_text(const DiskResult& r) { return cp437_text(r.label); }
std::string clashed_text(const DiskResult& r) { return cp437_text(r.clashed); }

// Warnings for a disk that was catalogued from what could be read of it.
void warn_of_damage(const std::string& image, const DiskResult& r) {
    // Entries are zero for a disk that did not go in, also when settle took it back after a lost
    // batch, so no warning claims that something was catalogued when nothing was.
    if (r.entries == 0) return;
    if (r.short_image)
        std::fprintf(stderr, "dskutil add: %s: warning: the image is shorter than its volume; what it holds was "
                             "catalogued\n", image.c_str());
    if (r.damaged_directory)
        std::fprintf(stderr, "dskutil add: %s: warning: the root directory is damaged (its cluster chain breaks); the "
                             "entries before the break were catalogued\n", image.c_str());
    // The whole-disk read's warnings; those of the root repeat the two above when they were given.
    bool root_told = r.short_image || r.damaged_directory;
    // rfind with position 0 is a prefix test: it matches only a warning that begins with a lone
    // backslash, a colon and a space, which is the root directory. Warnings about other
    // directories are printed even when the root's damage was already told.
    for (const std::string& warning : r.warnings)
        if (!root_told || warning.rfind("\\: ", 0) != 0)
            std::fprintf(stderr, "dskutil add: %s: warning: %s\n", image.c_str(), shown(warning.c_str()).c_str());
    if (r.damaged_files > 0)
        std::fprintf(stderr, "dskutil add: %s: warning: %ld %s damaged cluster chains (shorter than the size, or "
                             "crossing another chain or itself); catalogued marked damaged\n",
                     image.c_str(), r.damaged_files, r.damaged_files == 1 ? "file has" : "files have");
}

// Counts the outcome and writes its line, if it has one: skips on stdout, failures on stderr.
void report(const std::string& image, const DiskResult& r, const RunLabels& labels, Tally& tally) {
    tally.entries += r.entries;
    warn_of_damage(image, r);
    std::string label = label_text(r);
    switch (r.outcome) {
    case DiskOutcome::added:
        ++tally.added;
        // A plain add has no line of its own. `clashed` is filled only when the disk went in under
        // its serial's label, and then the user must be told the label it can be found under.
        if (!r.clashed[0]) return;
        std::printf("added %s as %s: a disk labelled %s is already in the catalogue\n", image.c_str(), label.c_str(),
                    clashed_text(r).c_str());
        break;
    case DiskOutcome::updated: ++tally.updated; return;
    case DiskOutcome::emptied:
        ++tally.updated;
        std::printf("updated %s: the disk %s has no entries now and has left the catalogue\n", image.c_str(), label.c_str());
        break;
    case DiskOutcome::already_catalogued:
        ++tally.skipped;
        std::printf("skipped %s: a disk labelled %s is already in the catalogue (--update replaces it)\n", image.c_str(),
                    label.c_str());
        break;
    // take_serial_label has by now moved the disk's own label into `clashed` and put the serial's
    // into `label`, so `clashed` is printed first. For no_serial it returned before that move, and
    // `label` is still the disk's own.
    case DiskOutcome::serial_catalogued:
        ++tally.skipped;
        std::printf("skipped %s: disks labelled %s and %s (its serial number) are already in the catalogue\n",
                    image.c_str(), clashed_text(r).c_str(), label.c_str());
        break;
    case DiskOutcome::no_serial:
        ++tally.skipped;
        std::printf("skipped %s: a disk labelled %s is already in the catalogue and this disk has no serial number\n",
                    image.c_str(), label.c_str());
        break;
    case DiskOutcome::label_taken_in_run:
        ++tally.skipped;
        ++tally.clashed;
        std::fprintf(stderr, "dskutil add: %s: skipped: the disk has the label %s of %s, an earlier image of this run; "
                             "it would replace that disk\n", image.c_str(), label.c_str(),
                     shown(labels.at(std::string(r.label, DISK_LABEL_SIZE)).c_str()).c_str());
        break;
    case DiskOutcome::unlabelled:
        ++tally.skipped;
        std::printf("skipped %s: the disk has no label (--label-from-name takes one from the file name)\n",
                    image.c_str());
        break;
    case DiskOutcome::no_label_in_name:
        ++tally.skipped;
        std::printf("skipped %s: the disk has no label and its file name gives none\n", image.c_str());
        break;
    case DiskOutcome::empty:
        ++tally.skipped;
        std::printf("skipped %s: the disk %s has no entries; nothing was catalogued\n", image.c_str(), label.c_str());
        break;
    case DiskOutcome::unreadable:
        ++tally.failed;
        // A reason comes from the whole-disk read or from run_add's look at the medium; without
        // one only the critical error code is left to explain the failure. The string made by
        // shown() lives until the end of the call, so its c_str() may be passed here.
        std::fprintf(stderr, "dskutil add: %s: the image cannot be read (%s); nothing of it was catalogued\n",
                     image.c_str(),
                     r.reason.empty() ? critical_error_text(r.critical_error) : shown(r.reason.c_str()).c_str());
        break;
    case DiskOutcome::changed:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the image changed while it was read; nothing of it was catalogued\n",
                     image.c_str());
        break;
    case DiskOutcome::busy:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the catalogue stayed busy (another program is writing it); the disk was "
                             "not catalogued\n", image.c_str());
        break;
    case DiskOutcome::not_written:
        ++tally.failed;
        std::fprintf(stderr, "dskutil add: %s: the catalogue could not be written%s%s; it is unchanged for this disk\n",
                     image.c_str(), r.reason.empty() ? "" : ": ", shown(r.reason.c_str()).c_str());
        break;
    }
    flush_output();
}

// A disk's outcome waits for its batch's commit before it is counted and told; an image that
// cannot be opened or a file that holds no disk waits in its place among them.
struct Pending {
    // `image` is the path as given to add_image and stored in RunLabels, so settle compares that
    // one; `name` is the same path made fit for messages.
    std::string image, name;
    std::string failure;       // not empty: the image cannot be read, and why
    const char* not_an_image;  // its kind, for a file that holds no disk
    // Stays value-initialised for an image that never reached add_image, and then its outcome
    // reads as `added`, the enumerator with value 0. Test `failure` and `not_an_image` before
    // trusting it.
    DiskResult result;
};

// Whether the disk's outcome wrote into the catalogue.
bool wrote(const DiskResult& r) {
    // An emptied disk counts as a write because its old records were removed, and a lost batch
    // brings them back.
    return r.outcome == DiskOutcome::added || r.outcome == DiskOutcome::updated || r.outcome == DiskOutcome::emptied;
}

void report_pending(Pending& p, const RunLabels& labels, Tally& tally, Progress& progress) {
    // At most one of the two is set, since run_add looks at the file's kind only when there is no
    // failure yet. Such an image has no DiskResult worth reading, so it is finished here.
    if (!p.failure.empty() || p.not_an_image) {
        progress_clear(progress);
        if (p.not_an_image) {
            ++tally.skipped;
            std::fprintf(stderr, "dskutil add: %s: skipped: %s, not a disk image or device\n", p.name.c_str(),
                         p.not_an_image);
        } else {
            ++tally.failed;
            std::fprintf(stderr, "dskutil add: %s: the image cannot be read (%s); nothing of it was catalogued\n",
                         p.name.c_str(), shown(p.failure.c_str()).c_str());
        }
        // The image still counts as one step of the progress, with no entries to its credit.
        progress_step(progress, 0);
        return;
    }
    bool has_line = p.result.outcome != DiskOutcome::added && p.result.outcome != DiskOutcome::updated;
    if (has_line) progress_clear(progress);
    report(p.name, p.result, labels, tally);
    progress_step(progress, p.result.entries);
}

// Tells the pending outcomes in order; `kept`: their batch was committed, otherwise what they
// wrote is lost (`error` says why) and their labels are free again for the run.
void settle(std::vector<Pending>& pending, bool kept, const std::string& error, RunLabels& labels, Tally& tally,
            Progress& progress) {
    for (Pending& p : pending) {
        DiskResult& r = p.result;
        // Only outcomes that wrote are turned into failures; a skip or an unreadable image stays
        // true whether or not the batch was committed. The first two tests keep out images that
        // never reached add_image, whose untouched result would pass wrote() as `added`.
        if (!kept && p.failure.empty() && !p.not_an_image && wrote(r)) {
            // A disk that went in under its serial's label registered both labels. For other disks
            // `clashed` is empty and the label[0] test passes over it.
            for (const char* label : {r.label, r.clashed}) {
                auto first = labels.find(std::string(label, DISK_LABEL_SIZE));
                if (label[0] && first != labels.end() && first->second == p.image) labels.erase(first);
            }
            // Changed before the report, so that the disk is counted as failed, adds nothing to
            // the entry total and gives no damage warnings.
            r.outcome = DiskOutcome::not_written;
            r.reason = error;
            r.entries = 0;
        }
        report_pending(p, labels, tally, progress);
    }
    pending.clear();
}

// Ctrl-C (or SIGTERM) while done disks wait in an open batch: the batch is committed and the run
// ends by the signal after it. At any other time, and at a second one, the signal ends the run
// at once, which loses no disk that was done.
volatile sig_atomic_t disks_waiting = 0;
// The number of the signal that asked the run to stop, or 0. The handler only stores it; the loop
// in run_add acts on it, because a commit cannot be made from inside a signal handler.
volatile sig_atomic_t interrupted = 0;

void on_interrupt(int signal) {
    // Restoring the default action first makes a second signal end the process, and lets the raise
    // below, or the one at the end of run_add, do so instead of coming back here.
    std::signal(signal, SIG_DFL);
    if (!disks_waiting) {
        std::raise(signal);
        return;
    }
    interrupted = signal;
}

// Also called when no batch is open, and at the end of the run with nothing pending, so neither
// commit_batch nor settle may count on having work to do.
void commit_and_settle(DiskBatch& batch, std::vector<Pending>& pending, RunLabels& labels, Tally& tally,
                       Progress& progress) {
    std::string error;
    // The commit comes before disks_waiting is cleared: a signal during it is only noted, and
    // cannot cut off the write of disks already done. Once it is over, a signal may end the run at
    // once, even while the outcomes are being told.
    bool kept = commit_batch(batch, error);
    disks_waiting = 0;
    settle(pending, kept, error, labels, tally, progress);
}

}  // namespace

int run_add(int argc, char** argv) {
    // The options are read below by their place in this table: 0 update, 1 label-from-name, 2
    // catalog, 3 root-only, 4 no-hash, 5 on-clash, 6 no-archives, 7 partition. Inserting one in
    // the middle shifts those indexes, and the count given to CommandWords must follow the table's
    // length.
    Option options[] = {{"update", nullptr, false, nullptr}, {"label-from-name", nullptr, false, nullptr},
                        {"catalog", "PATH", false, nullptr}, {"root-only", nullptr, false, nullptr},
                        {"no-hash", nullptr, false, nullptr}, {"on-clash", "WHAT", false, nullptr},
                        {"no-archives", nullptr, false, nullptr}, {"partition", "N", false, nullptr}};
    constexpr int PARTITION_OPTION = 7;
    CommandWords words{"add", HELP, options, 8, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.empty()) return usage_error("add", "no IMAGE given");
    Clash on_clash = options[0].given ? Clash::update : Clash::skip;
    if (options[5].given) {
        const char* what = options[5].value;
        Clash chosen = std::strcmp(what, "update") == 0 ? Clash::update
                       : std::strcmp(what, "serial") == 0 ? Clash::serial
                                                          : Clash::skip;
        // An unknown word also falls through to `skip` above, so `skip` is accepted only if it was
        // really typed: --on-clash=replace ends here as wrong usage.
        if (chosen == Clash::skip && std::strcmp(what, "skip") != 0)
            return usage_error("add", "unknown --on-clash %s (skip, update or serial)", quoted(what).c_str());
        // --update together with --on-clash=update is allowed as saying the same thing twice; with
        // skip or serial the two contradict each other. `what` needs no quoting here, since it can
        // only be one of those two words.
        if (options[0].given && chosen != Clash::update)
            return usage_error("add", "--update is --on-clash=update, not --on-clash=%s", what);
        on_clash = chosen;
    }
    const char* partition = option_value(options[PARTITION_OPTION]);
    if (partition != nullptr && !partition_number_text(partition))
        return usage_error("add", "--partition=%s is not a partition number (1 up)", quoted(partition).c_str());
    AddSettings settings{on_clash, options[1].given, options[3].given, !options[4].given};
    // The choice goes to no object of this run but is set for the process, so it is made before
    // the scan pool starts reading.
    set_archive_listing(!options[6].given);

    Catalog catalog;
    if (!open_catalog("add", option_value(options[2]), CatalogUse::write, catalog)) return EXIT_NO_CATALOG;
    Tally tally;
    RunLabels labels;
    std::vector<ImageOperand> disks;
    for (const char* operand : words.operands) {
        // One operand may give several disks: a folder with three images and a single image file
        // make a list of four, in operand order. That order is also the one in which disks are
        // added and told.
        std::vector<ImageOperand> found = image_operands(operand, partition);
        if (found.empty()) found.push_back({operand, ""});  // a folder without images: skipped below
        disks.insert(disks.end(), found.begin(), found.end());
    }
    // Sized by the expanded list, not by the operands; report_pending takes one step for each disk
    // in it.
    Progress progress = start_progress(disks.size());
    std::vector<std::string> images;
    for (const ImageOperand& disk : disks) images.push_back(disk.path);
    ScanPool pool;
    // A disk under its serial's label is read whole for its serial, also with --root-only.
    start_scan_pool(pool, images,
                    {!settings.root_only || on_clash == Clash::serial, settings.hashes && !settings.root_only});
    DiskBatch batch;
    batch.position_block = catalog.position_block;
    std::vector<Pending> pending;
    for (int signal : {SIGINT, SIGTERM}) std::signal(signal, on_interrupt);
    for (size_t i = 0; i < disks.size() && !interrupted; ++i) {
        ImageScan scan = take_scan(pool, i);
        const char* image = images[i].c_str();
        // The reference is good only within this pass and only until settle runs, since settle
        // clears the vector. Nothing after the batch_lost test may use `p`.
        Pending& p = pending.emplace_back(Pending{image, shown(image), disks[i].reason, nullptr, {}});
        if (p.failure.empty()) p.not_an_image = not_an_image(image);
        if (p.failure.empty() && !p.not_an_image) {
            // The scan is passed by address because add_image may move the whole-disk read out of
            // it; it is not used again afterwards.
            p.result = add_image(batch, image, &scan, settings, labels);
            // add_image may know no more than a critical error code, so the path itself is asked
            // for a fuller reason. One already given by the whole-disk read is kept.
            if (p.result.outcome == DiskOutcome::unreadable && p.result.reason.empty())
                p.result.reason = medium_failure(disks[i].path);
        }
        // Every disk waiting in the lost transaction is told as not written, including the one
        // just added. The labels they held are released, so a later image with one of them can
        // still go in.
        if (batch_lost(batch)) settle(pending, false, "the catalogue gave up its transaction", labels, tally, progress);
        // Set only after add_image returns, so an interrupt during the first disk of a batch ends
        // the run at once: nothing finished would be lost. A batch that holds only skipped disks
        // does not count as waiting either.
        disks_waiting = batch.open && batch.disks > 0;
        // Without an open transaction the pending outcomes have nothing to wait for and are told
        // now. Otherwise they wait until the batch is due, or until an interrupt asks for an early
        // commit.
        if (!batch.open || batch_due(batch) || interrupted) commit_and_settle(batch, pending, labels, tally, progress);
    }
    // Commits the last batch, which the loop leaves open when it was not yet due. If the loop has
    // just committed, there is nothing pending to tell.
    commit_and_settle(batch, pending, labels, tally, progress);
    stop_scan_pool(pool);
    if (interrupted) {
        progress_clear(progress);
        flush_output();
        close_catalog(catalog);
        // The handler has already restored the default action, so this ends the process by the
        // signal itself, and a calling shell sees an interrupted run rather than an ordinary exit
        // status. Before it the catalogue is closed; neither the index update nor the summary line
        // is reached.
        std::raise(interrupted);
    }
    progress_clear(progress);
    std::string index_error;
    // Skipped disks leave the catalogue as it was, so the index needs work only after an add or an
    // update, and an emptied disk counts as an update. A failure here is only a warning and does
    // not change the exit status.
    if ((tally.added > 0 || tally.updated > 0) && !bring_find_index_up_to_date(catalog.position_block, index_error))
        std::fprintf(stderr, "dskutil add: find's index was left as it was (%s); find reads the new disks directly\n",
                     shown(index_error.c_str()).c_str());
    close_catalog(catalog);
    std::printf("added %ld, updated %ld, skipped %ld, failed %ld; entries catalogued: %ld\n", tally.added, tally.updated,
                tally.skipped, tally.failed, tally.entries);
    bool written = output_written("add");
    // Ordinary skips do not count as failure: a label that was catalogued before the run gives
    // status 0, while two images of one label in the same run give 1 through `clashed`. The output
    // check is made beforehand, so it runs even when a disk has already failed.
    return tally.failed > 0 || tally.clashed > 0 || !written ? EXIT_FAILED : EXIT_DONE;
}
