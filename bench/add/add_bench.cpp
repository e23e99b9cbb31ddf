// dskutil add at collection scale: 1,000 floppy images (made once with mkfs.fat, mmd and mcopy into
// a cache folder, a few dozen files of mixed sizes in a few directories each), added into a new
// catalogue on a disk-backed file system, against the peers measured in the same run:
//   read whole with hashes  vs  mdir -/ -a of each image plus sha256sum of all of them
//   read whole, --no-hash, --root-only  vs  the loop of mdir -a, one process per image
//   read whole with hashes  vs  its floor: openssl's SHA-256 of every image, a process per processor,
//                           plus SQLite alone writing the rows that add wrote, shared over them
// Each figure is the best of a few rounds. Arguments: [CACHE_FOLDER [CATALOGUE_FOLDER [DSKUTIL]]],
// DSKUTIL another build's binary (an earlier release) measured beside this one in the same run.
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace bench;

constexpr int IMAGES = 1000;
constexpr int MODELS = 20;  // distinct file sets; each image adds files of its own
constexpr int ROUNDS = 3;


const char* const EXTENSIONS[] = {"EXE", "COM", "TXT", "DAT", "DOC", "BAT", "SYS", "BAS"};

// Model m: about 30 files in the root and in three directories (one nested), sizes from a few
// bytes to 60 KB, a long name or two.
std::string make_model(const std::string& cache, int m) {
    std::string tree = cache + "/tree" + std::to_string(m), image = cache + "/model" + std::to_string(m) + ".img";
    std::filesystem::remove_all(tree);
    for (const char* sub : {"", "/GAMES", "/GAMES/SAVES", "/DOCS", "/UTIL"}) std::filesystem::create_directories(tree + sub);
    const char* places[] = {"", "/GAMES", "/GAMES/SAVES", "/DOCS", "/UTIL"};
    for (int i = 0; i < 28 + m % 9; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/F%02d_%03d.%s", places[i % 5], m, i, EXTENSIONS[(i + m) % 8]);
        size_t size = static_cast<size_t>((i * 7919 + m * 104729) % (i % 4 == 0 ? 60000 : 4000));
        write_file(tree + name, size, static_cast<unsigned>(m * 1000 + i));
    }
    write_file(tree + "/Read me first.txt", 1234 + m, m);
    write_file(tree + "/DOCS/A long document name.doc", 5000 + m, m + 7);
    std::filesystem::remove(image);
    must({"mkfs.fat", "-F", "12", "-C", image, "1440"});
    std::vector<std::string> copy = {"mcopy", "-s", "-m", "-i", image};
    for (const auto& e : std::filesystem::directory_iterator(tree)) copy.push_back(e.path().string());
    copy.push_back("::");
    must(copy);
    std::filesystem::remove_all(tree);
    return image;
}

// The images, made once: a copy of a model with a label and a file of its own (no two alike).
std::vector<std::string> cached_images(const std::string& cache) {
    std::vector<std::string> images;
    for (int i = 0; i < IMAGES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/disk%04d.img", i);
        images.push_back(cache + name);
    }
    std::string done = cache + "/complete";
    if (std::filesystem::exists(done)) return images;
    std::filesystem::create_directories(cache);
    Clock::time_point start = Clock::now();
    std::vector<std::string> models;
    for (int m = 0; m < MODELS; ++m) models.push_back(make_model(cache, m));
    std::string own = cache + "/own.dat";
    for (int i = 0; i < IMAGES; ++i) {
        std::filesystem::copy_file(models[i % MODELS], images[i], std::filesystem::copy_options::overwrite_existing);
        char label[24];  // room for any int, as -Wformat-truncation counts it
        std::snprintf(label, sizeof label, "::DISK%04d", i);
        must({"mlabel", "-i", images[i], label});
        write_file(own, static_cast<size_t>(100 + i * 13 % 9000), static_cast<unsigned>(i));
        must({"mcopy", "-i", images[i], own, "::OWN.DAT"});
    }
    for (const std::string& m : models) std::filesystem::remove(m);
    std::filesystem::remove(own);
    touch(done);
    std::printf("images: %d made in %s in %.1f s\n", IMAGES, cache.c_str(), seconds_since(start));
    return images;
}

double mdir_loop_seconds(const std::vector<std::string>& images, bool recursive) {
    Clock::time_point start = Clock::now();
    for (const std::string& image : images) {
        std::vector<std::string> args = {"mdir", "-a", "-i", image, "::"};
        if (recursive) args.insert(args.begin() + 1, "-/");
        must(args);
    }
    return seconds_since(start);
}

double sha256sum_seconds(const std::vector<std::string>& images) {
    std::vector<std::string> args = {"sha256sum"};
    args.insert(args.end(), images.begin(), images.end());
    Clock::time_point start = Clock::now();
    must(args);
    return seconds_since(start);
}

int usable_processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The SHA-256 of every image, as add takes it, by as many openssl processes at once as this
// process may use processors, each with its share of the images.
double openssl_seconds(const std::vector<std::string>& images, const std::string& list) {
    int processors = usable_processors();
    FILE* f = std::fopen(list.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + list);
    for (const std::string& image : images) std::fprintf(f, "%s\n", image.c_str());
    std::fclose(f);
    size_t share = (images.size() + processors - 1) / processors;
    Clock::time_point start = Clock::now();
    must({"xargs", "-a", list, "-d", "\\n", "-P", std::to_string(processors), "-n", std::to_string(share), "openssl",
          "dgst", "-sha256"});
    return seconds_since(start);
}

sqlite3* open_catalog(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    return st;
}

// The rows of one table that add writes, its stored columns only (generated ones are the schema's),
// written as add writes them: `batch` rows to a statement.
struct TableRows {
    std::string table, columns;
    int count = 0;
    size_t batch = 1;
    std::vector<sqlite3_value*> values;  // row after row
};

TableRows read_rows(sqlite3* db, const std::string& table, size_t batch) {
    TableRows rows{table, "", 0, batch, {}};
    sqlite3_stmt* info = prepare(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 0 ORDER BY cid");
    sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info) == SQLITE_ROW) {
        rows.columns += std::string(rows.count ? ", \"" : "\"") + reinterpret_cast<const char*>(sqlite3_column_text(info, 0)) + "\"";
        ++rows.count;
    }
    sqlite3_finalize(info);
    sqlite3_stmt* all = prepare(db, "SELECT " + rows.columns + " FROM \"" + table + "\"");  // in the order it is stored
    while (sqlite3_step(all) == SQLITE_ROW)
        for (int c = 0; c < rows.count; ++c) rows.values.push_back(sqlite3_value_dup(sqlite3_column_value(all, c)));
    sqlite3_finalize(all);
    return rows;
}

// INSERT INTO the table VALUES (?, ...) `n` times over.
std::string insert_sql(const TableRows& rows, size_t n) {
    std::string one = "(?";
    for (int c = 1; c < rows.count; ++c) one += ", ?";
    one += ")";
    std::string sql = "INSERT INTO \"" + rows.table + "\"(" + rows.columns + ") VALUES " + one;
    for (size_t i = 1; i < n; ++i) sql += ", " + one;
    return sql;
}

// SQLite by itself doing the writes of an add: every row add put into the disks' tables of
// `full`, read into memory first, then written into a new file of the same schema, indexes and
// triggers (with the engine's settings), a prepared INSERT for each record and disk and one for
// each 16 entries, as add does, in one transaction. Find's index rebuild and the per-disk
// savepoints are left out: the floor is low.
double sqlite_writer_seconds(const std::string& full, const std::string& fresh) {
    std::vector<TableRows> tables;
    std::vector<std::string> schema;
    sqlite3* from = open_catalog(full);
    sqlite3_stmt* st = prepare(from, "SELECT sql FROM sqlite_schema WHERE sql NOT NULL AND name NOT LIKE 'sqlite%'"
                                     " ORDER BY type = 'index', type = 'trigger'");
    while (sqlite3_step(st) == SQLITE_ROW) schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    tables.push_back(read_rows(from, "records", 1));
    tables.push_back(read_rows(from, "deep_disks", 1));
    tables.push_back(read_rows(from, "deep_entries", 16));
    sqlite3_close(from);
    remove_catalog(fresh);
    sqlite3* to = nullptr;
    if (sqlite3_open(fresh.c_str(), &to) != SQLITE_OK) throw std::runtime_error("cannot make " + fresh);
    exec(to, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536");
    for (const std::string& sql : schema) exec(to, sql);
    Clock::time_point start = Clock::now();
    exec(to, "BEGIN");
    for (const TableRows& rows : tables) {
        size_t total = rows.values.size() / rows.count;
        sqlite3_stmt* full_batch = prepare(to, insert_sql(rows, rows.batch));
        for (size_t done = 0; done < total;) {
            size_t n = std::min(rows.batch, total - done);
            sqlite3_stmt* step = n == rows.batch ? full_batch : prepare(to, insert_sql(rows, n));
            for (size_t i = 0; i < n * rows.count; ++i)
                sqlite3_bind_value(step, static_cast<int>(i) + 1, rows.values[done * rows.count + i]);
            if (sqlite3_step(step) != SQLITE_DONE) throw std::runtime_error(rows.table + ": " + sqlite3_errmsg(to));
            if (step == full_batch) sqlite3_reset(step);
            else sqlite3_finalize(step);
            done += n;
        }
        sqlite3_finalize(full_batch);
    }
    exec(to, "COMMIT");
    double seconds = seconds_since(start);
    sqlite3_close(to);
    remove_catalog(fresh);
    for (const TableRows& rows : tables)
        for (sqlite3_value* v : rows.values) sqlite3_value_free(v);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cache = argc > 1 ? argv[1] : "/tmp/dsklog-add-bench-images";
    std::string place = argc > 2 ? argv[2] : cache;
    std::string baseline = argc > 3 ? argv[3] : "";
    // As the engine has it: a statement's journal stays in memory up to 4 MiB.
    sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 4 << 20);
    try {
        std::vector<std::string> images = cached_images(cache);
        place = disk_backed_folder(place);
        std::string catalog = place + "/add-bench-" + std::to_string(getpid()) + ".dbf";
        std::printf("add: %d floppy images from %s, catalogue in %s (not tmpfs)\n", IMAGES, cache.c_str(),
                    place.c_str());
        struct Figure {
            const char* name;
            const char* option;
            std::string dskutil = DSKUTIL_BINARY;
            double seconds = 1e9;
        };
        std::vector<Figure> figures = {{"whole, hashes", nullptr}, {"whole, --no-hash", "--no-hash"},
                                       {"--root-only", "--root-only"}};
        if (!baseline.empty())
            for (size_t i = 0, n = figures.size(); i < n; ++i)
                figures.push_back({figures[i].name, figures[i].option, baseline});
        double mdir = 1e9, mdir_tree = 1e9, sha = 1e9, floor = 1e9;
        std::string list = place + "/add-bench-" + std::to_string(getpid()) + ".list";
        for (int round = 0; round < ROUNDS; ++round) {
            for (Figure& f : figures) f.seconds = std::min(f.seconds, add_seconds(f.dskutil, catalog, images, f.option));
            mdir = std::min(mdir, mdir_loop_seconds(images, false));
            mdir_tree = std::min(mdir_tree, mdir_loop_seconds(images, true));
            sha = std::min(sha, sha256sum_seconds(images));
            floor = std::min(floor, openssl_seconds(images, list));
        }
        std::filesystem::remove(list);
        std::string full = place + "/add-bench-" + std::to_string(getpid()) + "-full.dbf";
        remove_catalog(full);
        must({DSKUTIL_BINARY, "create", full});
        std::vector<std::string> add = {DSKUTIL_BINARY, "add", "--catalog=" + full};
        add.insert(add.end(), images.begin(), images.end());
        must(add);
        double writer = 1e9;
        for (int round = 0; round < ROUNDS; ++round)
            writer = std::min(writer, sqlite_writer_seconds(full, place + "/add-bench-" + std::to_string(getpid()) + "-copy.dbf"));
        remove_catalog(full);
        std::printf("peer: mdir -a, one process per image          %.3f s\n", mdir);
        std::printf("peer: mdir -/ -a per image + sha256sum of all  %.3f s (%.3f + %.3f)\n", mdir_tree + sha,
                    mdir_tree, sha);
        for (const Figure& f : figures)
            std::printf("%s %-17s %.3f s  %6.0f images/s  ratio to mdir -a loop %.2f (target 0.5)\n",
                        f.dskutil == DSKUTIL_BINARY ? "add         " : "add, DSKUTIL", f.name, f.seconds,
                        IMAGES / f.seconds, f.seconds / mdir);
        std::printf("add whole, hashes: ratio to mdir -/ -a + sha256sum %.2f (target 1.0)\n",
                    figures[0].seconds / (mdir_tree + sha));
        std::printf("floor: openssl dgst -sha256 of every image, a process per processor  %.3f s; "
                    "add whole, hashes: ratio to it %.2f, the floor's ratio to mdir -a loop %.2f\n",
                    floor, figures[0].seconds / floor, floor / mdir);
        // The hashing keeps every processor busy, so the writes' time can at best share them.
        double shared = floor + writer / usable_processors();
        std::printf("floor: SQLite alone writing add's rows, as add's statements do, one transaction  %.3f s; "
                    "with the hashing over %d processors %.3f s: ratio to mdir -a loop %.2f, add's ratio to it %.2f\n",
                    writer, usable_processors(), shared, shared / mdir, figures[0].seconds / shared);
        if (!baseline.empty())
            for (size_t i = 0; i < 3; ++i)
                std::printf("add %-17s ratio to DSKUTIL %s %.2f\n", figures[i].name, baseline.c_str(),
                            figures[i].seconds / figures[i + 3].seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "add_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
