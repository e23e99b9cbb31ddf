// Figures of the listings on large catalogues, each run headless in a child process:
// - F7 in each of the three orders at two catalogue sizes: wall time and peak memory, against the
//   sqlite3 shell writing the same rows in the same order as CSV (ratio = dsklog / sqlite3), once
//   from the catalogue file itself through the same index, once from a plain table of the rows;
// - F5 on the large catalogue (one label per 100 entries): time to the last page.
// Usage: report_bench [SMALL_ENTRIES [LARGE_ENTRIES]]   (default 100000 and 1000000)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "bench_catalogue.h"
#include "platform/headless/headless.h"
#include "platform/engine/record_engine.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// The same rows as a plain table, with an index for each listing order, for the sqlite3 shell.
void create_plain_database(const fs::path& path, uint32_t entries) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("cannot create " + path.string());
    sqlite3_exec(db,
                 "CREATE TABLE entries(name TEXT, ext TEXT, label TEXT, attr INTEGER, date INTEGER, time INTEGER,"
                 " size INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert, nullptr);
    for (uint32_t i = 0; i < entries; ++i) {
        // Blank-filled as in the catalogue record, so that both sort the same bytes.
        CatalogRecord record = record_of(row_of(i));
        Row row = row_of(i);
        sqlite3_bind_text(insert, 1, reinterpret_cast<const char*>(record.bytes + FIELD_NAME), 8, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, reinterpret_cast<const char*>(record.bytes + FIELD_EXTENSION), 3, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, reinterpret_cast<const char*>(record.bytes + FIELD_LABEL), 11, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, row.attribute);
        sqlite3_bind_int(insert, 5, row.date);
        sqlite3_bind_int(insert, 6, row.time);
        sqlite3_bind_int64(insert, 7, row.size);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db,
                     "COMMIT; CREATE INDEX by_label ON entries(label, name, ext);"
                     " CREATE INDEX by_name ON entries(name, ext, label);"
                     " CREATE INDEX by_ext ON entries(ext, name, label);",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot fill " + path.string());
    sqlite3_close(db);
}

Measure run_dsklog(const fs::path& dir, const std::string& keys) {
    return measure([&] {
        pc::HeadlessSetup setup;
        setup.keys = keys;
        setup.directory = dir.string();
        setup.environment.emplace_back("DSKLOG", std::nullopt);
        pc::HeadlessResult result = pc::run_headless(setup, program_entry);
        if (!result.error.empty() || result.exit_code != 0) {
            std::fprintf(stderr, "dsklog: %s (exit code %d)\n", result.error.c_str(), result.exit_code);
            return 1;
        }
        return 0;
    });
}

Measure run_sqlite3(const fs::path& db, const fs::path& csv, const std::string& query) {
    return measure([&] {
        std::FILE* out = std::freopen(csv.c_str(), "w", stdout);
        if (!out) return 1;
        execlp("sqlite3", "sqlite3", "-csv", db.c_str(), query.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

struct Order {
    const char* key;
    const char* name;
    const char* catalogue_index;  // the engine's column of the order's key path
    const char* order_by;         // the plain table's columns
};
const Order orders[] = {
    {"F1", "label", "key2", "label, name, ext"},
    {"F2", "name", "key1", "name, ext, label"},
    {"F3", "extension", "key3", "ext, name, label"},
};

// The record's fields from the catalogue file: texts as they are, numbers as their bytes in hex.
std::string catalogue_query(const Order& order) {
    return std::string("SELECT CAST(substr(data, 1, 8) AS TEXT), CAST(substr(data, 9, 3) AS TEXT),"
                       " CAST(substr(data, 12, 11) AS TEXT), hex(substr(data, 23, 1)), hex(substr(data, 24, 2)),"
                       " hex(substr(data, 26, 2)), hex(substr(data, 28, 4)) FROM records ORDER BY ") +
           order.catalogue_index + ", id";
}

void listing_figures(const fs::path& dir, uint32_t entries) {
    std::printf("\n%u entries (%u labels)\n", entries, entries / ENTRIES_PER_LABEL);
    std::printf("  %-10s %9s %9s %11s | %-28s | %-28s\n", "", "dsklog F7", "", "", "sqlite3 -csv, catalogue file",
                "sqlite3 -csv, plain table");
    std::printf("  %-10s %9s %9s %11s | %8s %9s %9s | %8s %9s %9s\n", "order", "s", "peak MiB", "listing MB", "s",
                "peak MiB", "ratio", "s", "peak MiB", "ratio");
    for (const Order& order : orders) {
        Measure ours = run_dsklog(dir, std::string("F7 ") + order.key + " F10");
        double listing = static_cast<double>(fs::file_size(dir / "dsklog.lst"));
        Measure same_file = run_sqlite3(dir / "dsklog.dbf", dir / "rows.csv", catalogue_query(order));
        Measure plain = run_sqlite3(dir / "plain.db", dir / "rows.csv",
                                    std::string("SELECT name, ext, label, attr, date, time, size FROM entries ORDER BY ") +
                                        order.order_by);
        std::printf("  %-10s %9.2f %9.1f %11.1f | %8.2f %9.1f %8.2fx | %8.2f %9.1f %8.2fx\n", order.name, ours.seconds,
                    mib(ours.peak_kib), listing / 1e6, same_file.seconds, mib(same_file.peak_kib),
                    ours.seconds / same_file.seconds, plain.seconds, mib(plain.peak_kib), ours.seconds / plain.seconds);
    }
}

void label_list_figures(const fs::path& dir, uint32_t entries) {
    uint32_t labels = (entries + ENTRIES_PER_LABEL - 1) / ENTRIES_PER_LABEL;
    std::string keys = "F5";
    for (uint32_t page = 0; page < labels / 54 + 1; ++page) keys += " Space";
    Measure start_and_exit = run_dsklog(dir, "F10");
    Measure all_pages = run_dsklog(dir, keys + " F10");
    std::printf("\nF5 on %u labels over %u entries: %u pages in %.2f s (start and exit alone %.2f s),"
                " peak %.1f MiB\n",
                labels, entries, labels / 54 + 1, all_pages.seconds - start_and_exit.seconds, start_and_exit.seconds,
                mib(all_pages.peak_kib));
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t small = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    uint32_t large = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1000000;
    std::string pattern = (fs::temp_directory_path() / "report-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
    fs::path scratch = pattern;
    std::printf("Listings on the headless PC; sqlite3 writes the same rows as CSV from the same index order.\n");
    for (uint32_t entries : {small, large}) {
        fs::path dir = scratch / std::to_string(entries);
        fs::create_directory(dir);
        // Made in children, so that this process stays small: every measured child starts as its copy.
        measure([&] { return create_catalog(dir / "dsklog.dbf", entries), 0; });
        measure([&] { return create_plain_database(dir / "plain.db", entries), 0; });
        listing_figures(dir, entries);
        if (entries == large) label_list_figures(dir, entries);
        fs::remove_all(dir);
    }
    fs::remove_all(scratch);
}
