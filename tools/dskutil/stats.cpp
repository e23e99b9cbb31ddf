// dskutil stats: one walk in label order counts the disks (a label's records stand together),
// the entries and their bytes, and the entries of each extension.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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
    "Usage: dskutil stats [--catalog=PATH]\n"
    "Counts the catalogued disks, their entries and the bytes of those entries, and lists the\n"
    "ten most common extensions with their numbers of entries.\n"
    "\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n";

constexpr size_t SHOWN_EXTENSIONS = 10;

// What count_catalog gathers in its one walk and print_totals prints after it; entries also tells
// the walk whether it stands at the first record.
struct Totals {
    uint64_t disks = 0, entries = 0, bytes = 0;
    std::unordered_map<uint32_t, uint64_t> per_extension;  // the 3 bytes of an extension as a number
};

// The first byte goes highest, so numbers compare as the bytes do, which print_totals relies on
// for ties. "TXT" (54h 58h 54h) becomes 545854h.
uint32_t extension_number(const CatalogRecord& record) {
    const uint8_t* e = record.bytes + FIELD_EXTENSION;
    return static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
}

// False when a read failed before the end.
bool count_catalog(uint8_t* position_block, Totals& totals) {
    CatalogWalk walk{};
    walk.position_block = position_block;
    // Counting disks by comparing neighbours works only in this key's order; in another order a
    // label could come up again and be counted twice.
    walk.range.key_number = KEY_LABEL_NAME_EXT;
    uint8_t label[DISK_LABEL_SIZE] = {};
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        const uint8_t* record_label = walk.record.bytes + FIELD_LABEL;
        // The test of entries counts the first record's disk even if its label were all zero bytes
        // like the fresh buffer. Labels A, A, B then give two disks.
        if (totals.entries == 0 || std::memcmp(record_label, label, DISK_LABEL_SIZE) != 0) {
            std::memcpy(label, record_label, DISK_LABEL_SIZE);
            ++totals.disks;
        }
        ++totals.entries;
        totals.bytes += entry_values(walk.record).size;
        ++totals.per_extension[extension_number(walk.record)];
    }
    // The loop ends in the same way at the last record and at a failed read; only this call tells
    // them apart.
    return walk_ended_well(walk);
}

void print_totals(const Totals& totals) {
    std::printf("disks        %llu\nentries      %llu\ntotal bytes  %llu\n",
                static_cast<unsigned long long>(totals.disks), static_cast<unsigned long long>(totals.entries),
                static_cast<unsigned long long>(totals.bytes));
    std::vector<std::pair<uint32_t, uint64_t>> ranked(totals.per_extension.begin(), totals.per_extension.end());
    // The sort's middle may not lie past the end, so a catalogue with three extensions ranks three
    // and an empty one none.
    size_t shown = std::min(ranked.size(), SHOWN_EXTENSIONS);
    // Most entries first; extensions with as many entries in their catalogue order.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<long>(shown), ranked.end(),
                      [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    if (shown > 0) std::printf("most common extensions:\n");
    for (size_t i = 0; i < shown; ++i) {
        // Undoes extension_number: each cast keeps the low 8 bits, so 545854h gives back T, X, T.
        // The NUL is needed because append_cp437 takes a C string.
        char bytes[4] = {static_cast<char>(ranked[i].first >> 16), static_cast<char>(ranked[i].first >> 8),
                         static_cast<char>(ranked[i].first), '\0'};
        std::string name;
        append_cp437(name, bytes);
        // An extension of three blanks loses them all in append_cp437 and arrives here empty.
        if (name.empty()) name = "(none)";
        std::string line = "  ";
        // Pads by characters, not bytes, so a name with an accented letter keeps the column
        // straight.
        append_padded(line, name, 8);
        std::printf("%s%llu\n", line.c_str(), static_cast<unsigned long long>(ranked[i].second));
    }
}

}  // namespace

int run_stats(int argc, char** argv) {
    Option options[] = {{"catalog", "PATH", false, nullptr}};
    CommandWords words{"stats", HELP, options, 1, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (!words.operands.empty()) return usage_error("stats", "unexpected word %s", quoted(words.operands[0]).c_str());

    Catalog catalog;
    if (!open_catalog("stats", option_value(options[0]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    Totals totals;
    bool whole = count_catalog(catalog.position_block, totals);
    // The totals are plain numbers that need no open catalogue, so one close here serves both the
    // failure and the success path.
    close_catalog(catalog);
    // A partial count is never printed, as its numbers would look like those of the full
    // catalogue.
    if (!whole) {
        std::fprintf(stderr, "dskutil stats: the catalogue %s could not be read to its end\n",
                     shown(catalog.path.c_str()).c_str());
        return EXIT_FAILED;
    }
    print_totals(totals);
    return output_written("stats") ? EXIT_DONE : EXIT_FAILED;
}
