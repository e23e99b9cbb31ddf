// dskutil disks: one line per catalogued disk. The records give every label (one walk in label
// order, counting each disk's entries and bytes); a disk read whole adds its deep row. Reading
// never upgrades: a catalogue without the deep tables lists every disk as root only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "commands.h"
#include "deep_schema.h"
#include "deep_text.h"
#include "options.h"
#include "output.h"
#include "shown.h"
#include "sql_statement.h"
#include "text.h"
#include "walk.h"
#include "platform/engine/record_engine_database.h"
#include "report/entry_format.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil disks [--format=text|json] [--catalog=PATH]\n"
    "Lists the catalogued disks in label order, one line each: label, volume serial number,\n"
    "entries, bytes of the entries, free bytes, when the disk was read whole (UTC), \"whole\" or\n"
    "\"root only\", and the image it was read from. A disk dsklog or an earlier dskutil\n"
    "catalogued is root only (its entries and bytes are then those of its records; serial, free\n"
    "bytes, time and image are -) until dskutil add reads it whole. An image path that is not\n"
    "printable UTF-8 is given as the shell would quote it.\n"
    "\n"
    "  --format=text|json  lines in columns (default), or one JSON array of objects\n"
    "  --catalog=PATH      the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 done, 1 when the catalogue could not be read or the output not written,\n"
    "2 for wrong usage or a catalogue that cannot be opened.\n";

enum class Format { text, json };

// Starts as a root only disk with totals taken from its records. When a deep row is found, `whole`
// is set and those totals are replaced; the serial, free bytes, image and time mean something only
// then.
struct DiskLine {
    // Exactly 11 bytes with no terminator, so it is compared and bound by length.
    char label[DISK_LABEL_SIZE];  // as the records hold it
    uint64_t files = 0, bytes = 0;
    bool whole = false;
    bool has_serial = false;
    uint32_t serial = 0;
    uint64_t free_bytes = 0;
    std::string image, catalogued_at;
};

// Every label of the records with its entries and their bytes; false when a read failed.
bool read_root_lines(uint8_t* position_block, std::vector<DiskLine>& lines) {
    CatalogWalk walk{};
    walk.position_block = position_block;
    // Walking in this key's order keeps a label's records together, which is why comparing with
    // the last line alone is enough below.
    walk.range.key_number = KEY_LABEL_NAME_EXT;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        const uint8_t* label = walk.record.bytes + FIELD_LABEL;
        // Labels are compared as raw bytes, not as displayed text. Records labelled A, A, B give
        // two lines, with 2 files and 1.
        if (lines.empty() || std::memcmp(lines.back().label, label, DISK_LABEL_SIZE) != 0) {
            lines.emplace_back();
            std::memcpy(lines.back().label, label, DISK_LABEL_SIZE);
        }
        ++lines.back().files;
        lines.back().bytes += entry_values(walk.record).size;
    }
    // The loop stops in the same way at the end of the records and at a failed read; this call
    // tells the two apart.
    return walk_ended_well(walk);
}

std::string column_text(sqlite3_stmt* st, int column) {
    // The text is copied because SQLite's pointer lasts only until the next step or reset. It is
    // null for a NULL column, which becomes an empty string here.
    const unsigned char* text = sqlite3_column_text(st, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Fills in what the deep tables know of each disk; false, with the reason, when they cannot be read.
bool read_deep_lines(sqlite3* db, std::vector<DiskLine>& lines, std::string& error) {
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    // Without deep tables there is nothing to add, and that is a success: the lines stay root
    // only. A newer or damaged schema fails with the reason deep_schema_state gave; an earlier
    // version counts as current and already has the tables queried below.
    if (state == DeepSchema::missing) return true;
    if (state != DeepSchema::current) return false;
    SqlStatement st;
    // The label is the primary key, so each disk gives one row or none. Both subqueries can seek
    // by label in the deep_entries index, and coalesce turns the NULL sum of a disk without
    // entries into 0.
    if (!prepare_sql(db,
                     "SELECT has_serial, serial, free_bytes, image_path, catalogued_at,"
                     " (SELECT count(*) FROM deep_entries e WHERE e.label = d.label),"
                     " (SELECT coalesce(sum(size), 0) FROM deep_entries e WHERE e.label = d.label)"
                     " FROM deep_disks d WHERE label = ?1",
                     st, error))
        return false;
    for (DiskLine& line : lines) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // must come first.
        sqlite3_reset(st.handle);
        sqlite3_bind_blob(st.handle, 1, line.label, DISK_LABEL_SIZE, SQLITE_STATIC);
        int rc = sqlite3_step(st.handle);
        // No deep row for this label: the line keeps the totals of its records.
        if (rc == SQLITE_DONE) continue;
        if (rc != SQLITE_ROW) {
            error = sqlite3_errmsg(db);
            return false;
        }
        line.whole = true;
        line.has_serial = sqlite3_column_int(st.handle, 0) != 0;
        line.serial = static_cast<uint32_t>(sqlite3_column_int64(st.handle, 1));
        line.free_bytes = static_cast<uint64_t>(sqlite3_column_int64(st.handle, 2));
        line.image = column_text(st.handle, 3);
        line.catalogued_at = column_text(st.handle, 4);
        // These replace the record totals rather than add to them: a disk with 3 records and 120
        // deep entries shows 120.
        line.files = static_cast<uint64_t>(sqlite3_column_int64(st.handle, 5));
        line.bytes = static_cast<uint64_t>(sqlite3_column_int64(st.handle, 6));
    }
    return true;
}

// An empty result stands for no serial; the text listing turns it into "-" and the JSON into null.
std::string serial_of(const DiskLine& line) { return line.has_serial ? serial_text(line.serial) : ""; }

std::string number(uint64_t value) { return std::to_string(value); }

void append_right(std::string& out, const std::string& text, size_t width) {
    // Text wider than its column is written in full, so a very large number pushes the line to the
    // right instead of losing digits.
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// LABEL  SERIAL  files  bytes  free  catalogued-at  whole|root only  image
void append_text_line(std::string& out, const DiskLine& line) {
    // The dash covers both a root only disk and a whole disk whose value is empty, such as one
    // without a serial.
    auto or_dash = [&](const std::string& text) { return line.whole && !text.empty() ? text : "-"; };
    append_padded(out, label_text(line.label), DISK_LABEL_SIZE);
    out += "  ";
    // Nine columns hold a serial such as 1A2B-3C4D.
    append_padded(out, or_dash(serial_of(line)), 9);
    append_right(out, number(line.files), 8);
    append_right(out, number(line.bytes), 13);
    // Tested on `whole`, not on the value: a full disk shows 0, and only a root only disk shows
    // "-".
    append_right(out, line.whole ? number(line.free_bytes) : "-", 13);
    out += "  ";
    // Twenty columns hold a time such as 2024-05-06T07:08:09Z.
    append_padded(out, or_dash(line.catalogued_at), 20);
    out += "  ";
    append_padded(out, line.whole ? "whole" : "root only", 9);
    out += "  ";
    // The path comes last and unpadded, as its length varies.
    out += line.whole ? shown(line.image.c_str()) : "-";
    out += '\n';
}

void append_json_line(std::string& out, const DiskLine& line) {
    // Appends straight to `out`, so each call must directly follow the key it gives a value to.
    auto text_or_null = [&](const std::string& text) {
        if (!line.whole || text.empty()) out += "null";
        else append_json_string(out, text);
    };
    out += "{\"label\":";
    append_json_string(out, label_text(line.label));
    out += ",\"serial\":";
    text_or_null(serial_of(line));
    out += ",\"files\":" + number(line.files) + ",\"bytes\":" + number(line.bytes) + ",\"free\":";
    out += line.whole ? number(line.free_bytes) : "null";
    out += ",\"image\":";
    // The path is passed through the same `shown` as in the text listing, so the JSON string holds
    // the quoted form whenever that function quotes.
    text_or_null(line.whole ? shown(line.image.c_str()) : "");
    out += ",\"catalogued_at\":";
    text_or_null(line.catalogued_at);
    out += ",\"whole\":";
    out += line.whole ? "true" : "false";
    out += '}';
}

std::string listing(const std::vector<DiskLine>& lines, Format format) {
    std::string out = format == Format::json ? "[" : "";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (format == Format::text) {
            append_text_line(out, lines[i]);
        } else {
            // The separator goes before each object, so no comma trails the last one.
            out += i == 0 ? "\n" : ",\n";
            append_json_line(out, lines[i]);
        }
    }
    // No disks give "[]" on one line; otherwise the closing bracket gets a line of its own. An
    // empty text listing is an empty string.
    if (format == Format::json) out += lines.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace

int run_disks(int argc, char** argv) {
    // The code below picks these by position, 0 for the format and 1 for the catalogue, and
    // CommandWords is given their count; a change here must be carried to all three.
    Option options[] = {{"format", "FORMAT", false, nullptr}, {"catalog", "PATH", false, nullptr}};
    CommandWords words{"disks", HELP, options, 2, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (!words.operands.empty()) return usage_error("disks", "unexpected word %s", quoted(words.operands[0]).c_str());
    Format format = Format::text;
    if (options[0].given) {
        if (std::strcmp(options[0].value, "json") == 0) format = Format::json;
        else if (std::strcmp(options[0].value, "text") != 0)
            return usage_error("disks", "unknown format %s (text or json)", quoted(options[0].value).c_str());
    }

    Catalog catalog;
    if (!open_catalog("disks", option_value(options[1]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    std::vector<DiskLine> lines;
    std::string error;
    bool whole = read_root_lines(catalog.position_block, lines);
    // Skipped when the walk failed, since the lines would be incomplete.
    bool deep = whole && read_deep_lines(pc::engine_database(catalog.position_block), lines, error);
    // The lines hold their own copies of everything read, so the catalogue can be closed before
    // they are formatted.
    close_catalog(catalog);
    std::string path = shown(catalog.path.c_str());
    // Tested first: a failed walk leaves `deep` false as well, but with no reason in `error`.
    if (!whole) {
        std::fprintf(stderr, "dskutil disks: the catalogue %s could not be read to its end\n", path.c_str());
        return EXIT_FAILED;
    }
    if (!deep) {
        std::fprintf(stderr, "dskutil disks: cannot read the catalogue %s: %s\n", path.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    // The listing is built whole only after both reads succeeded, so a failed read leaves standard
    // output empty rather than cut short.
    std::string out = listing(lines, format);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return output_written("disks") ? EXIT_DONE : EXIT_FAILED;
}
