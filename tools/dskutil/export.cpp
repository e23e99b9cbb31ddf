// dskutil export: every entry, one walk through the catalogue in the chosen key order, written out
// as it is read, so that memory does not grow with the catalogue.
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog.h"
#include "commands.h"
#include "options.h"
#include "output.h"
#include "shown.h"
#include "text.h"
#include "walk.h"
#include "report/entry_format.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil export --format=csv|json [--order=label|name|ext] [--catalog=PATH]\n"
    "Writes every catalogued entry to standard output: label, name, extension, size, date and\n"
    "time (ISO 8601) and the attribute letters R, H and S, texts in UTF-8. CSV has a header\n"
    "row and CR LF line ends (RFC 4180); JSON is one array of objects.\n"
    "\n"
    "  --format=csv|json       the output format\n"
    "  --order=label|name|ext  by disk label, by file name or by extension (default: label)\n"
    "  --catalog=PATH          the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 done, 1 when the catalogue could not be read to its end or the output\n"
    "not written (the output is then incomplete), 2 for wrong usage or a catalogue that cannot\n"
    "be opened.\n";

constexpr size_t OUTPUT_BUFFER = 1 << 16;

struct Order {
    const char* name;
    int16_t key_number;
};
const Order ORDERS[] = {{"label", KEY_LABEL_NAME_EXT}, {"name", KEY_NAME_EXT_LABEL}, {"ext", KEY_EXT_NAME_LABEL}};

enum class Format { csv, json };

// The entry's seven values as text: label, name, extension, size, date, time, attributes.
struct EntryText {
    std::string label, name, extension, size, date, time;
    char attributes[sizeof EntryValues::attributes];
};

void fill_entry_text(EntryText& t, const CatalogRecord& record) {
    EntryValues v = entry_values(record);
    for (std::string* s : {&t.label, &t.name, &t.extension, &t.size, &t.date, &t.time}) s->clear();
    append_cp437(t.label, v.label);
    append_cp437(t.name, v.name);
    append_cp437(t.extension, v.extension);
    append_decimal(t.size, v.size);
    append_iso_date(t.date, v);
    append_iso_time(t.time, v);
    std::memcpy(t.attributes, v.attributes, sizeof t.attributes);
}

void append_csv(std::string& out, const EntryText& t) {
    for (const std::string* field : {&t.label, &t.name, &t.extension, &t.size, &t.date, &t.time}) {
        append_csv_field(out, *field);
        out += ',';
    }
    out += t.attributes;
    out += "\r\n";
}

void append_json(std::string& out, const EntryText& t) {
    struct Member {
        const char* name;
        const std::string* value;
        bool text;  // a JSON string; else written as it is (the size)
    };
    const std::string attributes = t.attributes;
    const Member members[] = {{"label", &t.label, true}, {"name", &t.name, true},   {"extension", &t.extension, true},
                              {"size", &t.size, false},  {"date", &t.date, true},   {"time", &t.time, true},
                              {"attributes", &attributes, true}};
    char separator = '{';
    for (const Member& m : members) {
        out += separator;
        separator = ',';
        out += '"';
        out += m.name;
        out += "\":";
        if (m.text) append_json_string(out, *m.value);
        else out += *m.value;
    }
    out += '}';
}

// Writes the whole catalogue; false when a read failed before its end.
bool write_entries(uint8_t* position_block, int16_t key_number, Format format, std::FILE* out) {
    std::string text = format == Format::csv ? "label,name,extension,size,date,time,attributes\r\n" : "[";
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range.key_number = key_number;
    EntryText entry;
    bool first = true;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        fill_entry_text(entry, walk.record);
        if (format == Format::csv) {
            append_csv(text, entry);
        } else {
            text += first ? "\n" : ",\n";
            append_json(text, entry);
        }
        first = false;
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    }
    if (!walk_ended_well(walk)) {
        std::fwrite(text.data(), 1, text.size(), out);
        return false;
    }
    if (format == Format::json) text += "\n]\n";
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

}  // namespace

int run_export(int argc, char** argv) {
    Option options[] = {{"format", "FORMAT", false, nullptr}, {"order", "ORDER", false, nullptr},
                        {"catalog", "PATH", false, nullptr}};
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
        order = nullptr;
        for (const Order& o : ORDERS)
            if (std::strcmp(options[1].value, o.name) == 0) order = &o;
        if (!order) return usage_error("export", "unknown order %s (label, name or ext)", quoted(options[1].value).c_str());
    }

    Catalog catalog;
    if (!open_catalog("export", option_value(options[2]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    static char buffer[OUTPUT_BUFFER];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    bool whole = write_entries(catalog.position_block, order->key_number, format, stdout);
    close_catalog(catalog);
    bool written = output_written("export");
    if (!whole) {
        std::fprintf(stderr, "dskutil export: the catalogue %s could not be read to its end; the output is incomplete\n",
                     shown(catalog.path.c_str()).c_str());
        return EXIT_FAILED;
    }
    return written ? EXIT_DONE : EXIT_FAILED;
}
