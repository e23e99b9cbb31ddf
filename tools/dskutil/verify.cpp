// dskutil verify: each image read whole and compared with the disk it is catalogued as, found by
// its volume label or, when that label is not catalogued, by its volume serial. Nothing is
// written: the catalogue is opened for reading and the images are only read.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive_collect.h"
#include "catalog.h"
#include "commands.h"
#include "deep_read.h"
#include "deep_schema.h"
#include "deep_text.h"
#include "disk/volume_label.h"
#include "drive.h"
#include "image_operands.h"
#include "options.h"
#include "output.h"
#include "record_entry.h"
#include "shown.h"
#include "sql_statement.h"
#include "walk.h"
#include "platform/engine/record_engine_database.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil verify [--no-archives] [--partition=N] [--catalog=PATH] IMAGE...\n"
    "Reads each disk image whole, with its files' SHA-256, and compares it with the disk it is\n"
    "catalogued as: the disk of its volume label or, when no disk has that label, the disk read\n"
    "whole with its volume serial number. One line per image (the same, differs, or not\n"
    "catalogued), then a line per entry added, removed or changed (size, date and time,\n"
    "attributes, content), by full path in path order. A disk catalogued root only is compared\n"
    "by its root directory's entries, without their content. Nothing is written.\n"
    "\n"
    "  --no-archives   leave archives' members out, as for a disk added with --no-archives\n"
    "  --partition=N   partition N (1 up) of each partitioned image, instead of its first FAT\n"
    "                  partition\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Images are told by their content, as dskutil add tells them: a ZIP of several images is\n"
    "an image each (FILE@MEMBER), and a folder is walked for images.\n"
    "\n"
    "Exit status: 0 when every image is the same as its disk, 1 when something differs or an\n"
    "image's disk is not catalogued, 2 for wrong usage, an image that cannot be read, a\n"
    "catalogue that cannot be opened or read, or an output that could not be written.\n";

// The codes rise with severity, from EXIT_DONE through EXIT_DIFFERS to EXIT_TROUBLE, because
// run_verify keeps the highest one as its result.
constexpr int EXIT_DIFFERS = 1;
constexpr int EXIT_TROUBLE = 2;

// The disk an image is compared with.
struct CataloguedDisk {
    // The key of the disk, filled in by the caller before read_catalogued. It has a fixed length
    // and no closing NUL, so it is compared with memcmp.
    char label[DISK_LABEL_SIZE];
    bool found = false;
    bool whole = false;  // read whole: its deep rows, with content; else its records
    std::vector<DeepEntry> entries;
};

// A row and the end of the rows both count as success; for any other code SQLite's message is
// taken.
bool step_failed(sqlite3* db, int rc, std::string& error) {
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return false;
    error = sqlite3_errmsg(db);
    return true;
}

bool read_deep_entries(sqlite3* db, CataloguedDisk& disk, std::string& error) {
    SqlStatement st;
    // EXISTS yields one row holding 0 or 1, so a label without deep rows is an answer and not an
    // error.
    if (!prepare_sql(db, "SELECT EXISTS (SELECT 1 FROM deep_disks WHERE label = ?1)", st, error)) return false;
    // SQLITE_STATIC makes SQLite keep the pointer and not copy the bytes, so disk.label must stay
    // in place and unchanged while the statement is in use.
    sqlite3_bind_blob(st.handle, 1, disk.label, DISK_LABEL_SIZE, SQLITE_STATIC);
    int rc = sqlite3_step(st.handle);
    if (step_failed(db, rc, error)) return false;
    disk.whole = sqlite3_column_int(st.handle, 0) != 0;
    // Success with no entries: read_catalogued sees that whole is false and goes to the records.
    if (!disk.whole) return true;
    SqlStatement rows;
    if (!prepare_sql(db, "SELECT path, attributes, size, date, time, sha256 FROM deep_entries WHERE label = ?1 ORDER BY rowid",
                     rows, error))
        return false;
    sqlite3_bind_blob(rows.handle, 1, disk.label, DISK_LABEL_SIZE, SQLITE_STATIC);
    while ((rc = sqlite3_step(rows.handle)) == SQLITE_ROW) {
        DeepEntry e{};
        e.path = reinterpret_cast<const char*>(sqlite3_column_text(rows.handle, 0));
        e.attributes = static_cast<uint8_t>(sqlite3_column_int(rows.handle, 1));
        e.size = static_cast<uint32_t>(sqlite3_column_int64(rows.handle, 2));
        e.date = static_cast<uint16_t>(sqlite3_column_int(rows.handle, 3));
        e.time = static_cast<uint16_t>(sqlite3_column_int(rows.handle, 4));
        // A NULL checksum, or one of another length, leaves the entry unhashed, and changes() then
        // does not compare its content.
        e.hashed = sqlite3_column_bytes(rows.handle, 5) == SHA256_SIZE;
        if (e.hashed) std::memcpy(e.sha256, sqlite3_column_blob(rows.handle, 5), SHA256_SIZE);
        disk.entries.push_back(std::move(e));
    }
    return !step_failed(db, rc, error);
}

// The disk of `label`, from its deep rows when it was read whole, else from its records.
bool read_catalogued(sqlite3* db, bool deep, uint8_t* position_block, CataloguedDisk& disk, std::string& error) {
    // Without a current deep schema the deep tables are not queried, whole stays false and the
    // records are used.
    if (deep && !read_deep_entries(db, disk, error)) return false;
    if (disk.whole) {
        disk.found = true;
        return true;
    }
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range.key_number = KEY_LABEL_NAME_EXT;
    // The label as key prefix confines the walk to this disk's records.
    std::memcpy(walk.range.prefix, disk.label, DISK_LABEL_SIZE);
    walk.range.length = DISK_LABEL_SIZE;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) disk.entries.push_back(record_entry(walk.record));
    // Here a disk exists only through its records, so none at all means that the label is not
    // catalogued. That is no error, and verify_image may still try the serial.
    disk.found = !disk.entries.empty();
    if (!walk_ended_well(walk)) error = "its records could not be read to their end";
    return walk_ended_well(walk);
}

// The labels of the disks read whole with this serial.
bool labels_of_serial(sqlite3* db, uint32_t serial, std::vector<std::string>& labels, std::string& error) {
    SqlStatement st;
    if (!prepare_sql(db, "SELECT label FROM deep_disks WHERE has_serial = 1 AND serial = ?1 ORDER BY label", st, error))
        return false;
    // Bound as 64 bits so that a serial of 80000000h or more stays positive.
    sqlite3_bind_int64(st.handle, 1, serial);
    int rc;
    // Only labels of the full key length are taken, because verify_image copies DISK_LABEL_SIZE
    // bytes out of each.
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW)
        if (sqlite3_column_bytes(st.handle, 0) == DISK_LABEL_SIZE)
            labels.emplace_back(static_cast<const char*>(sqlite3_column_blob(st.handle, 0)), DISK_LABEL_SIZE);
    return !step_failed(db, rc, error);
}

// "size 5 -> 7, content": what differs between the catalogued entry and the image's.
std::string changes(const DeepEntry& was, const DeepEntry& is) {
    std::string out;
    // Puts a comma before each part but the first. An empty result means no difference, and
    // differences() then leaves the entry out.
    auto add = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    if (was.size != is.size) add("size " + std::to_string(was.size) + " -> " + std::to_string(is.size));
    if (was.date != is.date || was.time != is.time)
        add("date " + dos_time_text(was.date, was.time) + " -> " + dos_time_text(is.date, is.time));
    if (was.attributes != is.attributes)
        add("attributes " + attribute_letters(was.attributes) + " -> " + attribute_letters(is.attributes));
    // Content is judged only when both sides have a checksum. An entry from a root-only disk, or
    // one that was not hashed, can still differ by size, date or attributes.
    if (was.hashed && is.hashed && std::memcmp(was.sha256, is.sha256, SHA256_SIZE) != 0) add("content");
    return out;
}

// One line per entry added, removed or changed, in path order; a root-only disk is compared with
// the image's root alone.
std::vector<std::string> differences(const CataloguedDisk& catalogued, const DeepDisk& image) {
    // Pairs the catalogued entry (first) with the image's (second) under their path; a null side
    // means the entry is missing there. The map's order gives the order of the lines. The pointers
    // lead into the two arguments' vectors, which must not change meanwhile.
    std::map<std::string, std::pair<const DeepEntry*, const DeepEntry*>> paths;
    for (const DeepEntry& e : catalogued.entries) paths.try_emplace(e.path).first->second.first = &e;
    for (const DeepEntry& e : image.entries) {
        // The search skips the leading backslash: \A.TXT has no other and is in the root, while
        // \DIR\A.TXT has one and is not.
        bool in_root = e.path.find('\\', 1) == std::string::npos;
        // Without this, each file in a subfolder would show as added when the disk is catalogued
        // by its root only.
        if (catalogued.whole || in_root) {
            auto& pair = paths.try_emplace(e.path).first->second;
            if (!pair.second) pair.second = &e;
        }
    }
    std::vector<std::string> lines;
    for (const auto& [path, pair] : paths) {
        std::string shown_path = path_text(path);
        if (!pair.second) lines.push_back("  removed  " + shown_path);
        else if (!pair.first) lines.push_back("  added    " + shown_path);
        else if (std::string what = changes(*pair.first, *pair.second); !what.empty())
            lines.push_back("  changed  " + shown_path + ": " + what);
    }
    return lines;
}

// Shared by all images of one run. The database and the position block belong to the open
// catalogue, so this must not be used after close_catalog. A text in error is the sign for
// run_verify to stop.
struct Verifier {
    sqlite3* db;
    bool deep;
    uint8_t* position_block;
    std::string error;  // of the catalogue, once a read of it failed
};

// Finds the image's disk and prints the image's lines; the image's exit code.
int verify_image(Verifier& v, const char* path) {
    DeepDisk image;
    std::string reason;
    if (!read_deep_disk(path, true, image, reason)) {
        // Lines already printed for earlier images go out first, so that the message appears after
        // them where both streams share a terminal.
        flush_output();
        std::fprintf(stderr, "dskutil verify: cannot read %s: %s\n", shown(path).c_str(), reason.c_str());
        return EXIT_TROUBLE;
    }
    // read_volume_label reads from a drive, so the image has to be put in IMAGE_DRIVE before its
    // label can be asked for.
    insert_image(path);
    // One byte longer than the key and zeroed, so the label is still NUL-terminated for label_text
    // once pack_name has filled it.
    char name[13], label[DISK_LABEL_SIZE + 1] = {};
    bool labelled = read_volume_label(IMAGE_DRIVE, name);
    if (labelled) pack_name(name, label);
    CataloguedDisk disk;
    std::memcpy(disk.label, label, DISK_LABEL_SIZE);
    if (labelled && !read_catalogued(v.db, v.deep, v.position_block, disk, v.error)) return EXIT_TROUBLE;
    std::vector<std::string> by_serial;
    // The serial is tried only when the label led to no disk. It needs the deep tables, as the
    // lookup goes through deep_disks.
    if (!disk.found && v.deep && image.has_serial) {
        if (!labels_of_serial(v.db, image.serial, by_serial, v.error)) return EXIT_TROUBLE;
        // Only a serial that names a single disk is followed. With two or more there is no telling
        // which one is meant, so the image is reported as not catalogued, with that reason.
        if (by_serial.size() == 1) {
            // Starts from an empty disk, so nothing of the failed search by label is carried over.
            disk = CataloguedDisk{};
            std::memcpy(disk.label, by_serial[0].data(), DISK_LABEL_SIZE);
            if (!read_catalogued(v.db, v.deep, v.position_block, disk, v.error)) return EXIT_TROUBLE;
        }
    }
    std::string head = shown(path) + ": ";
    std::string serial = image.has_serial ? "serial " + serial_text(image.serial) : "no serial";
    std::string own_label = labelled ? "label '" + label_text(label) + "'" : "no label";
    if (!disk.found) {
        std::string why = by_serial.size() > 1 ? ", a serial that several disks have" : "";
        std::printf("%snot catalogued (%s, %s%s)\n", head.c_str(), own_label.c_str(), serial.c_str(), why.c_str());
        return EXIT_DIFFERS;
    }
    std::vector<std::string> lines = differences(disk, image);
    // This can be true only for a disk found by its serial. The label line goes in front and
    // counts as a difference, so an image with the same entries but a new label still gives
    // EXIT_DIFFERS.
    bool relabelled = labelled && std::memcmp(disk.label, label, DISK_LABEL_SIZE) != 0;
    if (relabelled) lines.insert(lines.begin(), "  label    '" + label_text(disk.label) + "' -> '" + label_text(label) + "'");
    // by_serial is filled only after the search by label failed, so an empty list means that the
    // disk was found by its label.
    std::string found = label_text(disk.label) + (by_serial.empty() ? "" : " (found by its " + serial + ")");
    std::printf("%s%s %s\n", head.c_str(), lines.empty() ? "the same as" : "differs from", found.c_str());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return lines.empty() ? EXIT_DONE : EXIT_DIFFERS;
}

}  // namespace

int run_verify(int argc, char** argv) {
    Option options[] = {{"catalog", "PATH", false, nullptr},
                        {"partition", "N", false, nullptr},
                        {"no-archives", nullptr, false, nullptr}};
    CommandWords words{"verify", HELP, options, 3, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.empty()) return usage_error("verify", "no image given");
    const char* partition = option_value(options[1]);
    if (partition != nullptr && !partition_number_text(partition))
        return usage_error("verify", "--partition=%s is not a partition number (1 up)", quoted(partition).c_str());
    // Set before the first image is read, since it decides whether archives' members are among the
    // image's entries.
    set_archive_listing(!options[2].given);

    Catalog catalog;
    if (!open_catalog("verify", option_value(options[0]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    Verifier v{pc::engine_database(catalog.position_block), false, catalog.position_block, {}};
    int version = 0;
    DeepSchema state = deep_schema_state(v.db, version, v.error);
    v.deep = state == DeepSchema::current;
    int worst = EXIT_DONE;
    // A catalogue without deep tables is still usable, with its disks compared by their root
    // records. In other states no image is read.
    if (v.deep || state == DeepSchema::missing) {
        for (const char* operand : words.operands) {
            // One operand can stand for several images, each with a path to read or a reason why
            // it cannot be.
            for (const ImageOperand& image : image_operands(operand, partition)) {
                // Stands for an operand that came with a reason; verify_image replaces it
                // otherwise.
                int code = EXIT_TROUBLE;
                if (image.reason.empty()) {
                    code = verify_image(v, image.path.c_str());
                } else {
                    flush_output();
                    std::fprintf(stderr, "dskutil verify: cannot read %s: %s\n", shown(image.path.c_str()).c_str(),
                                 image.reason.c_str());
                }
                if (code > worst) worst = code;
                // A failed catalogue read would spoil the later comparisons too, so it ends both
                // loops. An image that cannot be read only raises the exit code, and the next one
                // is still tried.
                if (!v.error.empty()) break;
            }
            if (!v.error.empty()) break;
        }
    }
    close_catalog(catalog);
    // The message is a copy held in v, so it can be printed after the catalogue is closed.
    if (!v.error.empty()) {
        flush_output();
        std::fprintf(stderr, "dskutil verify: cannot read the catalogue %s: %s\n", shown(catalog.path.c_str()).c_str(),
                     v.error.c_str());
        return EXIT_TROUBLE;
    }
    // Lost output outranks the comparison: even if all images were the same, the exit code is then
    // EXIT_TROUBLE.
    if (!output_written("verify")) return EXIT_TROUBLE;
    return worst;
}
