#include "find.h"

#include <array>
#include <string>

#include "catalog.h"
#include "commands.h"
#include "labels.h"
#include "options.h"
#include "output.h"
#include "shown.h"
#include "text.h"
#include "report/entry_format.h"

namespace {

// As grep: 1 says only that nothing matched, so trouble of any kind is 2.
constexpr int EXIT_TROUBLE = 2;

constexpr const char* HELP =
    "Usage: dskutil find [--label=LABEL] [--catalog=PATH] PATTERN...\n"
    "Lists the catalogued entries whose NAME.EXT fits one of the DOS patterns, one line each:\n"
    "label, name, size, date, time and attributes. * and ? are the wildcards, as DOS reads\n"
    "them; letters match in either case. *.* is every entry, * only those without an extension.\n"
    "\n"
    "  --label=LABEL   only the entries of the disk with that label (in either case)\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when something matched, 1 when nothing did, 2 for wrong usage or a\n"
    "catalogue that cannot be read.\n";

// LABEL  NAME.EXT  size  date  time  attributes, in columns.
void append_entry_line(std::string& line, const CatalogRecord& record) {
    EntryValues v = entry_values(record);
    std::string text;
    append_cp437(text, v.label);
    append_padded(line, text, DISK_LABEL_SIZE);
    line += "  ";
    text.clear();
    append_cp437(text, v.name);
    std::string extension;
    append_cp437(extension, v.extension);
    if (!extension.empty()) text += "." + extension;
    append_padded(line, text, 12);
    text.clear();
    append_decimal(text, v.size);
    line.append(text.size() < 10 ? 10 - text.size() + 2 : 2, ' ');
    line += text;
    line += "  ";
    append_iso_date(line, v);
    line += "  ";
    append_iso_time(line, v);
    if (v.attributes[0] != '\0') {
        line += "  ";
        line += v.attributes;
    }
    line += '\n';
}

// Writes the entries of the walk for `patterns[p]` on one disk (`label`) or on all (nullptr) that
// no earlier pattern has shown; false when a read failed.
bool find_in_walk(uint8_t* position_block, const FindRequest& request, size_t p, const char* label, std::FILE* out,
                  long& found) {
    const uint8_t* pattern = request.patterns[p];
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range = key_range_for(pattern, label);
    std::string line;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        if (!entry_matches(pattern, label, walk.record)) continue;
        bool earlier = false;
        for (size_t q = 0; q < p && !earlier; ++q) earlier = entry_matches(request.patterns[q], label, walk.record);
        if (earlier) continue;
        line.clear();
        append_entry_line(line, walk.record);
        std::fwrite(line.data(), 1, line.size(), out);
        ++found;
    }
    return walk_ended_well(walk);
}

}  // namespace

long find_entries(uint8_t* position_block, const FindRequest& request, std::FILE* out) {
    // A label picks the disks whose labels are alike to it; each is then read by its own key range.
    std::vector<std::string> labels;
    if (request.label && !catalogued_labels_alike(position_block, request.label, labels)) return -1;
    long found = 0;
    for (size_t p = 0; p < request.patterns.size(); ++p) {
        if (!request.label) {
            if (!find_in_walk(position_block, request, p, nullptr, out, found)) return -1;
            continue;
        }
        for (const std::string& label : labels)
            if (!find_in_walk(position_block, request, p, label.c_str(), out, found)) return -1;
    }
    return found;
}

int run_find(int argc, char** argv) {
    Option options[] = {{"label", "LABEL", false, nullptr}, {"catalog", "PATH", false, nullptr}};
    CommandWords words{"find", HELP, options, 2, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (words.operands.empty()) return usage_error("find", "no PATTERN given");

    std::vector<std::array<uint8_t, PATTERN_LENGTH>> patterns(words.operands.size());
    FindRequest request{{}, nullptr};
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (!parse_find_pattern(words.operands[i], patterns[i].data()))
            return usage_error("find", "%s is not a pattern of a DOS file name", quoted(words.operands[i]).c_str());
        request.patterns.push_back(patterns[i].data());
    }
    char label[DISK_LABEL_SIZE + 1];
    if (options[0].given) {
        if (!parse_disk_label(options[0].value, label))
            return usage_error("find", "%s cannot be a disk label (11 characters at most)",
                               quoted(options[0].value).c_str());
        request.label = label;
    }

    Catalog catalog;
    if (!open_catalog("find", option_value(options[1]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    long found = find_entries(catalog.position_block, request, stdout);
    close_catalog(catalog);
    if (found < 0) {
        std::fprintf(stderr, "dskutil find: the catalogue %s could not be read to its end\n",
                     shown(catalog.path.c_str()).c_str());
        return EXIT_TROUBLE;
    }
    if (!output_written("find")) return EXIT_TROUBLE;
    return found > 0 ? EXIT_DONE : EXIT_FAILED;
}
