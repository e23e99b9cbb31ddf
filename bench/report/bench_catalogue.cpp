/*
 * Makes a repeatable catalogue file: each entry is computed from its number alone, packed into a
 * fixed-width record and inserted through the record engine. create_catalog takes each number
 * through row_of and record_of to the insert call, and other code can use the same two functions
 * to rebuild an entry without reading the file. The position block ties the engine calls together,
 * so open, begin, inserts, end and close must keep that order. A failed create, open, insert or
 * commit ends the process with a message.
 */
#include "bench_catalogue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/engine/record_engine.h"
#include "store/record_manager.h"

namespace bench {

namespace {
const char* const extensions[] = {"TXT", "EXE", "COM", "DAT", "BAS", "C", "H", "DOC", "", "SYS", "BAT", "PAS"};
}  // namespace

// Entry i of a catalogue: names spread over the alphabet of digits so that the name order is
// not the insertion order, one label per ENTRIES_PER_LABEL entries.
Row row_of(uint32_t i) {
    Row row{};
    // The product is taken in 64 bits so that it doesn't wrap. The multiplier shares no factor
    // with 10,000,000, so names are distinct for that many entries: entry 1 becomes F4435761.
    std::snprintf(row.name, sizeof row.name, "F%07u", static_cast<unsigned>((uint64_t{i} * 2654435761u) % 10000000u));
    std::snprintf(row.extension, sizeof row.extension, "%s", extensions[(i * 7) % std::size(extensions)]);
    std::snprintf(row.label, sizeof row.label, "DISK%06u", (i / ENTRIES_PER_LABEL) % 1000000u);
    row.attribute = static_cast<uint8_t>(0x20 | (i % 8));
    row.date = static_cast<uint16_t>((i % 40) << 9 | (1 + i % 12) << 5 | (1 + i % 28));
    row.time = static_cast<uint16_t>((i % 24) << 11 | (i % 60) << 5);
    row.size = (i * 7919u) % 5000000u;
    return row;
}

CatalogRecord record_of(const Row& row) {
    CatalogRecord record{};
    // The three texts lie before the attribute, so this blanks them all; the copies below then
    // leave out the terminators.
    std::memset(record.bytes, ' ', FIELD_ATTRIBUTE);
    std::memcpy(record.bytes + FIELD_NAME, row.name, std::strlen(row.name));
    std::memcpy(record.bytes + FIELD_EXTENSION, row.extension, std::strlen(row.extension));
    std::memcpy(record.bytes + FIELD_LABEL, row.label, std::strlen(row.label));
    record.bytes[FIELD_ATTRIBUTE] = row.attribute;
    std::memcpy(record.bytes + FIELD_DATE, &row.date, 2);
    std::memcpy(record.bytes + FIELD_TIME, &row.time, 2);
    std::memcpy(record.bytes + FIELD_SIZE, &row.size, 4);
    return record;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

void create_catalog(const std::filesystem::path& path, uint32_t entries) {
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) fail("cannot create " + path.string());
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string name = path.string();
    if (pc::engine_call(OP_OPEN, position, owner, &length, name.data(), -1) != 0) fail("cannot open the catalogue");
    pc::engine_call(OP_BEGIN_TRANSACTION, position, nullptr, &length, nullptr, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        CatalogRecord record = record_of(row_of(i));
        uint8_t key[256];
        length = CATALOG_RECORD_SIZE;
        if (pc::engine_call(OP_INSERT, position, record.bytes, &length, key, 0) != 0) fail("insert failed");
    }
    if (pc::engine_call(OP_END_TRANSACTION, position, nullptr, &length, nullptr, 0) != 0) fail("commit failed");
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
}

double mib(long kib) { return kib / 1024.0; }

}  // namespace bench
