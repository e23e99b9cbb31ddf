// F1 on big root directories: entries catalogued per second, against mtools listing the same
// image (mdir -a) in the same run. Prints one line per image and the ratio of the two times.
// Beside F1: the engine's inserts of the same records alone, and SQLite's own floors for them in
// the same schema with the engine's connection settings: one prepared INSERT stepped per record
// (what any engine that answers each Insert at once must pay), and one INSERT ... SELECT from a
// temporary table filled beforehand. For the root of 60,000 also F1 into a catalogue that dskutil
// has added a disk to, so that find's triggers fire on every record.
// Usage: disk_bench [IMAGE_FOLDER]: the images are made there and kept for the next run (mcopy
// takes a minute and a half for the root of 60,000), else in a temporary folder.
// disk_bench --f1-only IMAGE_FOLDER: F1 of the root of 60,000 alone, a few times, for a profiler.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/disk_commands.h"
#include "dos/handlers.h"
#include "platform/headless/headless.h"
#include "platform/engine/record_engine.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 3;

void must(const std::string& command) {
    int status = std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + command);
}

// A volume made by mkfs.fat with `files` empty files in its root and a label.
void make_image(const std::string& dir, const std::string& image, const std::string& format, int kib, int files) {
    std::string source = dir + "/files";
    std::filesystem::remove_all(source);
    std::filesystem::create_directories(source);
    for (int i = 0; i < files; ++i) {
        char name[24];  // room for any int, as -Wformat-truncation counts it
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        std::FILE* f = std::fopen((source + "/" + name).c_str(), "wb");
        if (!f) throw std::runtime_error("cannot make the files");
        std::fclose(f);
    }
    std::filesystem::remove(image);
    must("mkfs.fat " + format + " -C " + image + " " + std::to_string(kib));
    must("mlabel -i " + image + " ::BENCH");
    must("cd " + source + " && mcopy -i " + image + " * ::");
    std::filesystem::remove_all(source);
}

// Opens the catalogue named by argv[1], times F1 alone and writes the seconds into argv[2].
int timed_add_disk(int, char** argv) {
    size_t count = 0;
    const pc::CodeEntry* code = program_code(&count);
    pc::load_program_code(code, count);
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    if (record_manager_call(OP_OPEN, position, owner, &length, argv[1], -1) != STATUS_OK) return 2;
    Clock::time_point start = Clock::now();
    add_disk(position, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    record_manager_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 2;
    std::fprintf(out, "%.9f\n", seconds);
    std::fclose(out);
    return 0;
}

struct Catalog {
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    explicit Catalog(std::string path) {
        char owner[1] = {};
        uint16_t length = 0;
        if (pc::engine_call(OP_OPEN, position, owner, &length, path.data(), -1) != 0)
            throw std::runtime_error("cannot open " + path);
    }
    ~Catalog() { call(OP_CLOSE, nullptr); }
    uint16_t call(int16_t operation, CatalogRecord* record, int16_t key_number = KEY_LABEL) {
        char key[256];
        uint16_t length = record ? CATALOG_RECORD_SIZE : 0;
        return pc::engine_call(static_cast<uint16_t>(operation), position, record ? record->bytes : nullptr, &length,
                               key, key_number);
    }
};

std::vector<CatalogRecord> records_of(const std::string& catalog) {
    Catalog file(catalog);
    std::vector<CatalogRecord> records;
    CatalogRecord record;
    for (uint16_t status = file.call(OP_GET_FIRST, &record); status == 0; status = file.call(OP_GET_NEXT, &record))
        records.push_back(record);
    return records;
}

// The engine's share of F1: the same records inserted in one transaction into a new catalogue.
double insert_seconds(const std::string& dir, const std::vector<CatalogRecord>& records) {
    std::string catalog = dir + "/inserts.dbf";
    std::filesystem::remove(catalog);
    if (pc::engine_create(catalog.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create failed");
    Catalog file(catalog);
    Clock::time_point start = Clock::now();
    file.call(OP_BEGIN_TRANSACTION, nullptr);
    for (CatalogRecord record : records) file.call(OP_INSERT, &record);
    file.call(OP_END_TRANSACTION, nullptr);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Steps `st` once with `record` bound as ?2 (and its id as ?1 when `id` is not 0).
bool insert_row(sqlite3_stmt* st, const CatalogRecord& record, sqlite3_int64 id) {
    if (id != 0) sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_blob(st, 2, record.bytes, CATALOG_RECORD_SIZE, SQLITE_STATIC);
    return sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
}

// SQLite alone on the engine's schema, the same records in one transaction: one INSERT stepped per
// record (`per_record`), or one INSERT ... SELECT of them all.
double sqlite_floor_seconds(const std::string& dir, const std::vector<CatalogRecord>& records, bool per_record) {
    std::string catalog = dir + "/floor.dbf";
    std::filesystem::remove(catalog);
    if (pc::engine_create(catalog.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create failed");
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_open(catalog.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; PRAGMA wal_autocheckpoint = 16384;"
                               "CREATE TEMP TABLE source(id INTEGER, data BLOB)", nullptr, nullptr, nullptr) == SQLITE_OK;
    const char* insert = per_record ? "INSERT INTO records(id, data) VALUES (?1, ?2)" : "INSERT INTO source VALUES (NULL, ?2)";
    ok = ok && sqlite3_prepare_v3(db, insert, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) == SQLITE_OK;
    Clock::time_point start = Clock::now();
    if (per_record) {
        ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (size_t i = 0; ok && i < records.size(); ++i) ok = insert_row(st, records[i], static_cast<sqlite3_int64>(i + 1));
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    } else {
        for (size_t i = 0; ok && i < records.size(); ++i) ok = insert_row(st, records[i], 0);
        start = Clock::now();
        ok = ok && sqlite3_exec(db, "BEGIN; INSERT INTO records(id, data) SELECT rowid, data FROM source; COMMIT",
                                nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok) throw std::runtime_error("the SQLite floor failed");
    return seconds;
}

// A catalogue in which dskutil has read one small disk whole: it holds dskutil's tables and find's
// triggers, as a catalogue shared by both programs does.
std::string shared_catalog(const std::string& dir) {
    std::string catalog = dir + "/shared.dbf", image = dir + "/small.img";
    std::filesystem::remove(catalog);
    std::filesystem::remove(image);
    must("mkfs.fat -F 12 -C " + image + " 1440 && mlabel -i " + image + " ::SMALL && echo x > " + dir +
         "/ONE.TXT && mcopy -i " + image + " " + dir + "/ONE.TXT ::");
    must(std::string(DSKUTIL_BINARY) + " create " + catalog + " && " + DSKUTIL_BINARY + " add --catalog=" + catalog +
         " " + image);
    return catalog;
}

// F1 of `image` into a new catalogue, or into a copy of `start` (whose records are left out of `records`).
double f1_seconds(const std::string& dir, const std::string& image, int expected, std::vector<CatalogRecord>& records,
                  const std::string& start = "") {
    std::string catalog = dir + "/dsklog.dbf", timing = dir + "/seconds";
    std::filesystem::remove(catalog);
    if (!start.empty()) std::filesystem::copy_file(start, catalog);
    else if (pc::engine_create(catalog.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create failed");
    size_t before = start.empty() ? 0 : records_of(catalog).size();
    pc::HeadlessSetup setup;
    setup.args = {catalog, timing};
    setup.config.drives = {{'A', image}};
    pc::HeadlessResult result = pc::run_headless(setup, timed_add_disk);
    if (!result.error.empty() || result.exit_code != 0) throw std::runtime_error("F1 failed: " + result.error);
    records = records_of(catalog);
    if (records.size() != before + expected) throw std::runtime_error("F1 did not record every entry");
    double seconds = 0;
    std::FILE* in = std::fopen(timing.c_str(), "r");
    if (!in || std::fscanf(in, "%lf", &seconds) != 1) throw std::runtime_error("no timing");
    std::fclose(in);
    return seconds;
}

double mdir_seconds(const std::string& image) {
    Clock::time_point start = Clock::now();
    must("mdir -a -i " + image + " ::");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string image_of(const std::string& dir, const std::string& images, const std::string& format, int kib, int files) {
    std::string image = images + "/root" + std::to_string(files) + "-" + std::to_string(kib) + ".img";
    if (!std::filesystem::exists(image)) make_image(dir, image, format, kib, files);
    return image;
}

void f1_alone(const std::string& dir, const std::string& images, const std::string& format, int kib, int files) {
    std::string image = image_of(dir, images, format, kib, files);
    for (int round = 0; round < 2 * ROUNDS; ++round) {
        std::vector<CatalogRecord> records;
        std::printf("F1 %.3f s\n", f1_seconds(dir, image, files, records));
    }
}

void measure(const std::string& dir, const std::string& images, const char* what, const std::string& format, int kib,
             int files, bool shared = false) {
    std::string image = image_of(dir, images, format, kib, files);
    double f1 = 1e9, mdir = 1e9, inserts = 1e9, per_record = 1e9, floor = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<CatalogRecord> records;
        f1 = std::min(f1, f1_seconds(dir, image, files, records));
        mdir = std::min(mdir, mdir_seconds(image));
        inserts = std::min(inserts, insert_seconds(dir, records));
        per_record = std::min(per_record, sqlite_floor_seconds(dir, records, true));
        floor = std::min(floor, sqlite_floor_seconds(dir, records, false));
    }
    std::printf("%-22s %6d entries  F1 %7.3f s  mdir -a %7.3f s  ratio %5.2f\n", what, files, f1, mdir, f1 / mdir);
    std::printf("%-22s engine inserts %.3f s; SQLite alone: an INSERT per record %.3f s (engine ratio %.2f),"
                " INSERT ... SELECT %.3f s (engine ratio %.2f, to mdir -a %.2f)\n",
                "", inserts, per_record, inserts / per_record, floor, inserts / floor, floor / mdir);
    if (shared) {
        std::string start = shared_catalog(dir);
        double f1_shared = 1e9;
        for (int round = 0; round < ROUNDS; ++round) {
            std::vector<CatalogRecord> records;
            f1_shared = std::min(f1_shared, f1_seconds(dir, image, files, records, start));
        }
        std::printf("%-22s F1 into a catalogue dskutil has read a disk into (find's triggers) %.3f s: ratio to mdir -a"
                    " %.2f, to F1 into a new one %.2f\n", "", f1_shared, f1_shared / mdir, f1_shared / f1);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dsklog-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    bool f1_only = argc > 2 && std::string(argv[1]) == "--f1-only";
    std::string images = f1_only ? argv[2] : argc > 1 ? argv[1] : pattern;
    int code = 0;
    try {
        std::filesystem::create_directories(images);
        if (f1_only) {
            f1_alone(pattern, images, "-F 32", 262144, 60000);
        } else {
            std::printf("best of %d rounds; F1 = add_disk alone, mdir = the whole mdir process\n", ROUNDS);
            measure(pattern, images, "FAT16, root of 512", "-F 16 -r 512", 16384, 511);
            measure(pattern, images, "FAT32, 20,000 in root", "-F 32", 65536, 20000);
            measure(pattern, images, "FAT32, 60,000 in root", "-F 32", 262144, 60000, true);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "disk_bench: %s\n", e.what());
        code = 1;
    }
    std::filesystem::remove_all(pattern);
    return code;
}
