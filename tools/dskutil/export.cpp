// dskutil export: every entry, written out as it is read, so that memory does not grow with the
// catalogue. Two sorted streams are merged: the records of the disks read only at their root (one
// walk in the chosen key order) and the deep rows of the disks read whole (one query sorted the
// same way), whose records are passed over since their deep rows hold every directory.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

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
#include "platform/fat/dos_names.h"
#include "report/entry_format.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil export --format=csv|json [--order=label|name|ext] [--catalog=PATH]\n"
    "Writes every catalogued entry to standard output, texts in UTF-8: label, name, extension,\n"
    "size, date and time (ISO 8601), the attribute letters R, H and S; then the full DOS path,\n"
    "the long name, all the attribute letters (those set of R, H, S, D and A, in that order; -\n"
    "for none), a directory flag (1 or 0; true or false in JSON), CRC-32 (8 hex digits), SHA-256\n"
    "(64 hex digits) and the disk's volume serial number (1A2B-3C4D). A disk read whole gives\n"
    "every entry of every directory; a disk read at its root only gives its records, with the\n"
    "path \\NAME.EXT and no long name, checksums or serial. What is not known, and a date that\n"
    "is no calendar date, is empty in CSV and null in JSON. CSV has a header row and CR LF line\n"
    "ends (RFC 4180); JSON is one array of objects.\n"
    "\n"
    "  --format=csv|json       the output format\n"
    "  --order=label|name|ext  by disk label, by file name or by extension (default: label). In\n"
    "                          label order the entries of a disk read whole follow in path order;\n"
    "                          by name or extension they are sorted by the NAME.EXT of their path\n"
    "                          among all the others, then by label\n"
    "  --catalog=PATH          the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 done, 1 when the catalogue could not be read to its end or the output\n"
    "not written (the output is then incomplete), 2 for wrong usage or a catalogue that cannot\n"
    "be opened.\n";

constexpr size_t OUTPUT_BUFFER = 1 << 16;
constexpr const char* CSV_HEADER =
    "label,name,extension,size,date,time,attributes,path,long_name,all_attributes,directory,crc32,sha256,serial\r\n";

// The key number drives both the walk over the records and the sort keys of the deep rows; the
// merge works only because both streams use the same one.
struct Order {
    const char* name;
    int16_t key_number;
};
// The first one is the default when --order is not given.
const Order ORDERS[] = {{"label", KEY_LABEL_NAME_EXT}, {"name", KEY_NAME_EXT_LABEL}, {"ext", KEY_EXT_NAME_LABEL}};

enum class Format { csv, json };

// One entry's values as text; an empty text is one that is not known (null in JSON).
struct EntryText {
    std::string label, name, extension, size, date, time, attributes;
    std::string path, long_name, all_attributes, crc32, sha256, serial;
    bool directory;
};

// The values the record holds; the rest left unknown.
void fill_entry_text(EntryText& t, const CatalogRecord& record) {
    EntryValues v = entry_values(record);
    // write_entries reuses one EntryText for all rows; without this reset a record after a deep
    // row would keep that row's long name, checksums and serial.
    t = EntryText{};
    append_cp437(t.label, v.label);
    append_cp437(t.name, v.name);
    append_cp437(t.extension, v.extension);
    append_decimal(t.size, v.size);
    // A date that is no calendar date stays empty, which append_json turns into null.
    if (is_calendar_date(v)) append_iso_date(t.date, v);
    append_iso_time(t.time, v);
    t.attributes = v.attributes;
    uint8_t attribute = record.bytes[FIELD_ATTRIBUTE];
    t.all_attributes = attribute_letters(attribute);
    t.directory = attribute & pc::fat::ATTR_DIRECTORY;
}

// A disk read at its root: its path is the record's NAME.EXT in the root.
void fill_root_text(EntryText& t, const CatalogRecord& record) {
    fill_entry_text(t, record);
    // The dot is left out with an empty extension: README and TXT give \README.TXT, README alone
    // gives \README.
    t.path = "\\" + t.name + (t.extension.empty() ? "" : "." + t.extension);
}

// Low byte first: 0x1234 in two bytes becomes 34 12.
void put_little(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The record a deep entry would have been, had its directory been the root: NAME.EXT is the
// path's last part.
CatalogRecord deep_record(const void* label, const std::string& path, uint8_t attributes, uint32_t size,
                          uint16_t date, uint16_t time) {
    // Zero-filled, so fields not set below are the same in every record built here.
    CatalogRecord record{};
    char packed[12];
    // For \DOS\EDIT.COM the last backslash is at 4, so packing starts at 5 with EDIT.COM. A path
    // without a backslash is packed whole.
    size_t last = path.rfind('\\');
    pack_name(path.c_str() + (last == std::string::npos ? 0 : last + 1), packed);
    std::memcpy(record.bytes + FIELD_NAME, packed, 11);
    std::memcpy(record.bytes + FIELD_LABEL, label, DISK_LABEL_SIZE);
    record.bytes[FIELD_ATTRIBUTE] = attributes;
    put_little(record.bytes + FIELD_DATE, date, 2);
    put_little(record.bytes + FIELD_TIME, time, 2);
    put_little(record.bytes + FIELD_SIZE, size, 4);
    return record;
}

// What both streams are merged on: the label alone in label order (a disk comes whole from one
// stream, its deep rows in path order), else the key path's bytes.
std::string sort_key(const CatalogRecord& record, int16_t key_number) {
    // The result is compared as a plain byte string. std::string orders char as unsigned bytes,
    // just as SQLite orders blobs, so the comparison in write_entries agrees with the ORDER BY of
    // the deep query.
    std::string key;
    if (key_number == KEY_LABEL_NAME_EXT)
        return key.assign(reinterpret_cast<const char*>(record.bytes + FIELD_LABEL), DISK_LABEL_SIZE);
    // The segments are joined in key order without separators; their fixed lengths keep one field
    // from running into the next.
    const pc::KeyPath& path = catalog_file_layout().keys[key_number];
    for (int i = 0; i < path.segment_count; ++i)
        key.append(reinterpret_cast<const char*>(record.bytes + path.segments[i].offset), path.segments[i].length);
    return key;
}

// SQLite's bytes and their length, asked in that order as SQLite wants.
std::string bytes_of(const void* bytes, int length) {
    // SQLite gives a null pointer both for NULL and for an empty blob, so both come out as an
    // empty string; where the difference matters, the caller asks for the column type.
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)) : "";
}

std::string column_bytes(sqlite3_stmt* st, int column) {
    // A statement of its own, because C++ does not fix the order in which the arguments of one
    // call are evaluated.
    const void* bytes = sqlite3_column_blob(st, column);
    return bytes_of(bytes, sqlite3_column_bytes(st, column));
}

// SQL: export_key(key number, path, label), the sort key of a deep entry.
void export_key(sqlite3_context* context, int, sqlite3_value** values) {
    // Builds the same record form as the merge does, but with attributes, size, date and time
    // zero. A key that covered one of those fields would sort differently here than in
    // write_entries.
    const void* path = sqlite3_value_blob(values[1]);
    const void* label = sqlite3_value_blob(values[2]);
    std::string label_bytes = bytes_of(label, sqlite3_value_bytes(values[2]));
    // deep_record copies DISK_LABEL_SIZE bytes whatever the label's length, so a shorter label is
    // filled with spaces first. deep_row_record does the same, which keeps the two keys equal.
    label_bytes.resize(DISK_LABEL_SIZE, ' ');
    CatalogRecord record = deep_record(label_bytes.data(), bytes_of(path, sqlite3_value_bytes(values[1])), 0, 0, 0, 0);
    std::string key = sort_key(record, static_cast<int16_t>(sqlite3_value_int(values[0])));
    // SQLITE_TRANSIENT makes SQLite take its own copy, since key is gone when this function
    // returns.
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// The deep rows of every disk read whole, in the merge order.
struct DeepStream {
    SqlStatement st;
    // Label bytes as stored; walk_root_only looks up the label field of each record among them.
    std::set<std::string> whole_labels;
    bool on = false;      // stands on a row
    bool failed = false;  // a step failed
    std::string error;
};

// Without a statement, as in a catalogue that has no deep tables, the stream is simply empty. The
// end of the rows and an error both clear `on`; only an error sets `failed`, and write_entries
// needs that to tell a complete export from a broken one.
bool deep_next(DeepStream& d) {
    if (!d.st.handle) return d.on = false;
    int rc = sqlite3_step(d.st.handle);
    d.on = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        d.failed = true;
        d.error = sqlite3_errmsg(sqlite3_db_handle(d.st.handle));
    }
    return d.on;
}

// Opens the stream on its first row; false, with the reason, when the deep tables cannot be read.
// A catalogue without them has no disk read whole.
bool deep_open(sqlite3* db, int16_t key_number, DeepStream& d) {
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, d.error);
    // No statement is prepared and whole_labels stays empty, so the export then consists of the
    // records alone.
    if (state == DeepSchema::missing) return true;
    if (state != DeepSchema::current) return false;
    SqlStatement labels;
    if (!prepare_sql(db, "SELECT label FROM deep_disks", labels, d.error)) return false;
    int rc;
    while ((rc = sqlite3_step(labels.handle)) == SQLITE_ROW) d.whole_labels.insert(column_bytes(labels.handle, 0));
    // The loop also stops on an error. A set cut short must not be used: the disks missing from it
    // would be written twice, from their records and from their deep rows.
    if (rc != SQLITE_DONE) {
        d.error = sqlite3_errmsg(db);
        return false;
    }
    // Registered before the query below is prepared, since preparing fails on a function SQLite
    // does not know.
    if (sqlite3_create_function(db, "export_key", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, export_key, nullptr,
                                nullptr) != SQLITE_OK) {
        d.error = sqlite3_errmsg(db);
        return false;
    }
    // In label order all rows of a disk share one key, so the path decides between them; by name
    // or extension it separates equal names in different directories of a disk. The rowid settles
    // what is left, so the order is fixed.
    if (!prepare_sql(db,
                     "SELECT e.label, e.path, e.long_name, e.attributes, e.size, e.date, e.time, e.crc32, e.sha256,"
                     " d.has_serial, d.serial FROM deep_entries e JOIN deep_disks d ON d.label = e.label"
                     " ORDER BY export_key(?1, e.path, e.label), e.path, e.rowid",
                     d.st, d.error))
        return false;
    sqlite3_bind_int(d.st.handle, 1, key_number);
    // Stands the stream on its first row, because write_entries looks at a row before it steps. An
    // error met here is reported before anything has been written.
    deep_next(d);
    return !d.failed;
}

// Serves both the merge comparison and the output, so the order of the columns in the query of
// deep_open must match the numbers used here.
CatalogRecord deep_row_record(sqlite3_stmt* st) {
    std::string label = column_bytes(st, 0);
    label.resize(DISK_LABEL_SIZE, ' ');
    // Sizes go up to 4294967295, beyond a signed 32-bit int, so the column is read as 64 bits and
    // then narrowed.
    return deep_record(label.data(), column_bytes(st, 1), static_cast<uint8_t>(sqlite3_column_int(st, 3)),
                       static_cast<uint32_t>(sqlite3_column_int64(st, 4)),
                       static_cast<uint16_t>(sqlite3_column_int(st, 5)),
                       static_cast<uint16_t>(sqlite3_column_int(st, 6)));
}

void fill_deep_text(EntryText& t, sqlite3_stmt* st) {
    // Comes first because it clears the whole EntryText; the values that only deep rows have are
    // added afterwards.
    fill_entry_text(t, deep_row_record(st));
    t.path = path_text(column_bytes(st, 1));
    if (sqlite3_column_type(st, 2) != SQLITE_NULL) t.long_name = column_bytes(st, 2);
    if (sqlite3_column_type(st, 7) != SQLITE_NULL) {
        // Eight digits and the closing NUL. Leading zeros are kept: 0x1A2B gives 00001a2b.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(sqlite3_column_int64(st, 7)));
        t.crc32 = crc;
    }
    std::string sha256 = column_bytes(st, 8);
    // A value of another length, including the empty string that NULL gives, leaves the hash
    // unknown.
    if (sha256.size() == SHA256_SIZE) t.sha256 = sha256_text(reinterpret_cast<const uint8_t*>(sha256.data()));
    // The flag is a column of its own, so a serial number of 0 is still told apart from none.
    if (sqlite3_column_int(st, 9)) t.serial = serial_text(static_cast<uint32_t>(sqlite3_column_int64(st, 10)));
}

// The fields must follow the order of CSV_HEADER: ten in the first loop, then the directory flag,
// the two checksums and the serial, fourteen in all.
void append_csv(std::string& out, const EntryText& t) {
    for (const std::string* field : {&t.label, &t.name, &t.extension, &t.size, &t.date, &t.time, &t.attributes, &t.path,
                                     &t.long_name, &t.all_attributes}) {
        append_csv_field(out, *field);
        out += ',';
    }
    out += t.directory ? "1," : "0,";
    // Hex digits or nothing, so these need no quoting.
    for (const std::string* field : {&t.crc32, &t.sha256}) {
        out += *field;
        out += ',';
    }
    out += t.serial;
    out += "\r\n";
}

void append_json(std::string& out, const EntryText& t) {
    // The kinds differ when the value is empty: a missing extension is text and gives "", a
    // missing long name is nullable and gives null.
    enum Kind { text, raw, nullable };  // raw: written as it is (a number, true or false)
    struct Member {
        const char* name;
        const std::string* value;
        Kind kind;
    };
    // A named string, since the members hold pointers that must stay valid through the loop.
    const std::string directory = t.directory ? "true" : "false";
    const Member members[] = {{"label", &t.label, text},         {"name", &t.name, text},
                              {"extension", &t.extension, text}, {"size", &t.size, raw},
                              {"date", &t.date, nullable},       {"time", &t.time, text},
                              {"attributes", &t.attributes, text}, {"path", &t.path, text},
                              {"long_name", &t.long_name, nullable}, {"all_attributes", &t.all_attributes, text},
                              {"directory", &directory, raw}, {"crc32", &t.crc32, nullable},
                              {"sha256", &t.sha256, nullable},   {"serial", &t.serial, nullable}};
    // The first member is preceded by the opening brace and each later one by a comma, so no comma
    // is left over at the end.
    char separator = '{';
    for (const Member& m : members) {
        out += separator;
        separator = ',';
        out += '"';
        out += m.name;
        out += "\":";
        if (m.kind == raw) out += *m.value;
        else if (m.kind == nullable && m.value->empty()) out += "null";
        else append_json_string(out, *m.value);
    }
    out += '}';
}

// Passes over the records of disks read whole; false past the last record.
bool walk_root_only(CatalogWalk& walk, bool on, const DeepStream& deep) {
    // Called after walk_first and after each walk_next, so that the merge sees no record of a disk
    // whose deep rows it also writes. A run of such records is skipped in one call.
    while (on && deep.whole_labels.count(std::string(reinterpret_cast<const char*>(walk.record.bytes + FIELD_LABEL),
                                                     DISK_LABEL_SIZE)))
        on = walk_next(walk);
    return on;
}

// Writes the whole catalogue; false when a read failed before its end.
bool write_entries(uint8_t* position_block, int16_t key_number, DeepStream& deep, Format format, std::FILE* out) {
    // The opening goes out together with the first entry, or after the loop when there is none: an
    // empty catalogue gives the CSV header alone, or an empty JSON array.
    std::string text = format == Format::csv ? CSV_HEADER : "[";
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range.key_number = key_number;
    EntryText entry;
    bool first = true;
    bool on = walk_root_only(walk, walk_first(walk), deep);
    while (on || deep.on) {
        // Takes the stream with the smaller key, or the one that still has a row; on equal keys
        // the record goes first. Both streams must already be sorted by this key, as nothing is
        // sorted again here.
        bool from_records = on && (!deep.on || sort_key(walk.record, key_number) <=
                                                   sort_key(deep_row_record(deep.st.handle), key_number));
        if (from_records) fill_root_text(entry, walk.record);
        else fill_deep_text(entry, deep.st.handle);
        if (format == Format::csv) {
            append_csv(text, entry);
        } else {
            text += first ? "\n" : ",\n";
            append_json(text, entry);
        }
        first = false;
        // Written entry by entry, so the text held never grows beyond one entry and the opening.
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
        // Only the stream that gave the entry moves on; the other keeps its row for the next
        // comparison.
        if (from_records) on = walk_root_only(walk, walk_next(walk), deep);
        else deep_next(deep);
    }
    // Both streams also end their loop on an error, so each is asked how it ended. A JSON array is
    // then left without its closing bracket, and a parser will reject the partial output.
    if (!walk_ended_well(walk) || deep.failed) {
        std::fwrite(text.data(), 1, text.size(), out);
        return false;
    }
    if (format == Format::json) text += "\n]\n";
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

}  // namespace

// All options are checked before the catalogue is opened, so wrong usage ends without opening it
// or writing any entries.
int run_export(int argc, char** argv) {
    Option options[] = {{"format", "FORMAT", false, nullptr}, {"order", "ORDER", false, nullptr},
                        {"catalog", "PATH", false, nullptr}};
    // The 3 is the number of options above and has to change with them.
    CommandWords words{"export", HELP, options, 3, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (!words.operands.empty()) return usage_error("export", "unexpected word %s", quoted(words.operands[0]).c_str());
    if (!options[0].given) return usage_error("export", "--format=csv or --format=json is needed");
    Format format = Format::csv;
    if (std::strcmp(options[0].value, "json") == 0) {
        format = Format::json;
    } else if (std::strcmp(options[0].value, "csv") != 0) {
        return usage_error("export", "unknown format %s (csv or json)", quoted(options[0].value).c_str());
    }
    const Order* order = &ORDERS[0];
    if (options[1].given) {
        // A null order after the loop means that no name matched; every entry of ORDERS is
        // compared.
        order = nullptr;
        for (const Order& o : ORDERS)
            if (std::strcmp(options[1].value, o.name) == 0) order = &o;
        if (!order) return usage_error("export", "unknown order %s (label, name or ext)", quoted(options[1].value).c_str());
    }

    Catalog catalog;
    if (!open_catalog("export", option_value(options[2]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    std::string path = shown(catalog.path.c_str());
    bool opened, whole = false;
    std::string error;
    {
        DeepStream deep;  // its statement ends before the catalogue closes
        opened = deep_open(pc::engine_database(catalog.position_block), order->key_number, deep);
        if (opened) {
            // Static because stdout goes on using the buffer after this function returns, until it
            // is flushed at exit.
            static char buffer[OUTPUT_BUFFER];
            // Has to come before the first write to stdout. With 65536 bytes of buffer, the small
            // write for each entry seldom reaches the system by itself.
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            whole = write_entries(catalog.position_block, order->key_number, deep, format, stdout);
        }
        // Copied out because deep ends with this block, while the message is printed after the
        // catalogue is closed.
        error = deep.error;
    }
    close_catalog(catalog);
    if (!opened) {
        std::fprintf(stderr, "dskutil export: cannot read the catalogue %s: %s\n", path.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    // Asked even when the reading fell short, so that the output is checked in both cases; either
    // failure gives EXIT_FAILED.
    bool written = output_written("export");
    if (!whole) {
        std::fprintf(stderr, "dskutil export: the catalogue %s could not be read to its end; the output is incomplete\n",
                     path.c_str());
        return EXIT_FAILED;
    }
    return written ? EXIT_DONE : EXIT_FAILED;
}
