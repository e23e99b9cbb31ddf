// The record engine against plain SQLite on the same catalogue rows (by default 10,000 labels of
// 100 entries each): inserting them in one transaction, a Get First / Get Next walk on each key,
// and a Get Greater walk over the labels. The plain side is a rowid table with the same key
// columns and indexes, read by ORDER BY statements stepped to the end. Inserting is done twice
// into fresh files and walks three times, the two sides taking turns; the best time counts.
// Each walk also runs with the engine's sorted walks turned off, against the same plain walk:
// what the switch of a long walk to one sorted read of the rest saves, or costs.
// Last, the bytes per entry of the engine's file against a plain SQLite table of the record's
// fields with one index per key path, filled with the same rows in the same way.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/record_engine.h"
#include "platform/engine/record_engine_walk_sort.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Random {
    uint64_t state;
    // Adding an odd constant steps the state through all 64-bit values before it repeats, and the
    // shifts and multiplies scatter the result. The sequence depends on the seed alone, so the
    // same arguments give the same rows on every run.
    uint64_t next() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Fills the whole field with blanks first, then copies at most width bytes and no terminator: "C"
// in a field of 3 becomes "C" and two blanks.
void put_text(uint8_t* field, int width, const std::string& text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), width));
}

// Disks in the order they were added (not sorted), each with its directory's entries.
std::vector<CatalogRecord> make_catalogue(int records, int per_label) {
    static const char* words[] = {"GAMES", "WORK", "BACKUP", "UTILS", "DOS", "WIN", "ARCHIVE", "SOURCE", "DATA", "PHOTO"};
    // The draw below uses 20 as the count of this table, so both must change together. The empty
    // extension becomes a field of blanks.
    static const char* extensions[] = {"EXE", "COM", "TXT", "DOC", "BAT", "SYS", "DAT", "BAS", "C", "H", "", "ZIP",
                                       "ARC", "PAS", "OBJ", "LIB", "INI", "HLP", "DBF", "WK1"};
    Random random{42};
    // Rounded up so that a last, partly filled label is counted: 250 records at 100 per label give
    // (250 + 99) / 100 = 3.
    int labels = (records + per_label - 1) / per_label;
    std::vector<int> order(labels);
    for (int i = 0; i < labels; ++i) order[i] = i;
    // Fisher-Yates shuffle: each place from the end down swaps with a place at or below it, so
    // every number stays in the list exactly once.
    for (int i = labels - 1; i > 0; --i) std::swap(order[i], order[random.below(i + 1)]);
    std::vector<CatalogRecord> out;
    out.reserve(records);
    // Both loops also test the total, so the last label stops short when the records run out.
    for (int l = 0; l < labels && static_cast<int>(out.size()) < records; ++l) {
        // The last digit of the shuffled number picks the word and the rest becomes the suffix:
        // 237 gives SOURCE_023. Names are distinct for up to 10,000 labels; number 10,000 comes
        // out as GAMES_000 again.
        char label[16];
        // At most 11 characters: ARCHIVE_999 (10 words, 1,000 numbers each).
        std::snprintf(label, sizeof label, "%s_%03d", words[order[l] % 10], order[l] / 10 % 1000);
        for (int e = 0; e < per_label && static_cast<int>(out.size()) < records; ++e) {
            // Zeroed first, so the bytes that no line below sets are the same in every record.
            CatalogRecord r{};
            std::string name;
            int length = 1 + random.below(8);
            for (int c = 0; c < length; ++c) name += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"[random.below(37)];
            put_text(r.bytes + FIELD_NAME, 8, name);
            put_text(r.bytes + FIELD_EXTENSION, 3, extensions[random.below(20)]);
            put_text(r.bytes + FIELD_LABEL, 11, label);
            r.bytes[FIELD_ATTRIBUTE] = 0x20;
            // Packed as DOS does it: year from 1980 in the top bits, month from bit 5, day in the
            // low five. Years run from 1985 to 1999, and days stop at 28 so that every month has
            // them.
            uint16_t date = static_cast<uint16_t>(((5 + random.below(15)) << 9) | ((1 + random.below(12)) << 5) | (1 + random.below(28)));
            uint16_t time = static_cast<uint16_t>((random.below(24) << 11) | (random.below(60) << 5) | random.below(30));
            uint32_t size = static_cast<uint32_t>(random.below(1 << 20));
            // The record is a plain byte array, so numbers are copied in bytewise, in the
            // machine's own byte order, without relying on alignment.
            std::memcpy(r.bytes + FIELD_DATE, &date, 2);
            std::memcpy(r.bytes + FIELD_TIME, &time, 2);
            std::memcpy(r.bytes + FIELD_SIZE, &size, 4);
            out.push_back(r);
        }
    }
    return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const char* what, int code) {
    std::fprintf(stderr, "engine_bench: %s failed (%d)\n", what, code);
    std::exit(1);
}

// For calls where anything but 0 is a failure. The walks don't use it, because they end on a
// non-zero status.
void check(uint16_t status, const char* what) {
    if (status != 0) fail(what, status);
}
// Accepts the three good results of SQLite, so one check serves exec and prepare (OK) as well as
// step (ROW or DONE).
void check_sql(int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail(what, rc);
}

// The engine side.
struct Engine {
    std::string path;
    // Stands for the open file in every engine call: open, the operations and close must all be
    // given this same block.
    uint8_t block[POSITION_BLOCK_SIZE] = {};
    uint8_t record[CATALOG_RECORD_SIZE];
    uint8_t key[256];
    uint16_t length = CATALOG_RECORD_SIZE;
    uint64_t checksum = 0;  // keeps the copies out of the optimiser's reach

    // One read on key path k. The length goes in by address, so it is set afresh before each call.
    // The sum is also taken on the call that ends a walk.
    uint16_t call(int16_t op, int16_t k) {
        length = CATALOG_RECORD_SIZE;
        uint16_t status = pc::engine_call(static_cast<uint16_t>(op), block, record, &length, key, k);
        checksum += record[0] + key[0];
        return status;
    }
    // The path is kept because the file is measured or removed by name after it has been closed.
    void create(const std::string& file) {
        path = file;
        check(pc::engine_create(path.c_str(), catalog_file_layout()), "create");
        check(pc::engine_call(OP_OPEN, block, nullptr, nullptr, const_cast<char*>(path.c_str()), -1), "open");
    }
    void close() { check(pc::engine_call(OP_CLOSE, block, nullptr, nullptr, nullptr, 0), "close"); }
    // Begin and end lie inside the timed span, so the cost of the commit is part of the figure, as
    // it is on the plain side.
    double insert_all(const std::vector<CatalogRecord>& rows) {
        Clock::time_point start = Clock::now();
        check(pc::engine_call(OP_BEGIN_TRANSACTION, block, nullptr, nullptr, nullptr, 0), "begin");
        for (const CatalogRecord& r : rows) {
            std::memcpy(record, r.bytes, CATALOG_RECORD_SIZE);
            length = CATALOG_RECORD_SIZE;
            check(pc::engine_call(OP_INSERT, block, record, &length, key, 0), "insert");
        }
        check(pc::engine_call(OP_END_TRANSACTION, block, nullptr, nullptr, nullptr, 0), "end");
        return seconds_since(start);
    }
    // Any non-zero status ends the loop, so an error looks like the end of the file here; main
    // compares the count with the number of records to tell them apart.
    double walk(int16_t k, long& count) {
        Clock::time_point start = Clock::now();
        count = 0;
        for (uint16_t s = call(OP_GET_FIRST, k); s == 0; s = call(OP_GET_NEXT, k)) ++count;
        return seconds_since(start);
    }
    // The key buffer still holds the label just read when the next call is made, so Get Greater
    // jumps over the remaining entries of that label. With 100 entries to a label, 1,000,000
    // records take about 10,000 reads.
    double labels(long& count) {
        Clock::time_point start = Clock::now();
        count = 0;
        for (uint16_t s = call(OP_GET_FIRST, KEY_LABEL); s == 0; s = call(OP_GET_GREATER, KEY_LABEL)) ++count;
        return seconds_since(start);
    }
};

// The plain side: a rowid table with the same key columns and an index on each (key, id).
struct Plain {
    std::string path;
    sqlite3* db = nullptr;
    uint8_t record[CATALOG_RECORD_SIZE];
    uint8_t key[256];
    uint64_t checksum = 0;

    void create(const std::string& file) {
        path = file;
        check_sql(sqlite3_open(path.c_str(), &db), "plain open");
        std::string sql = "PRAGMA journal_mode=WAL;"
                          "CREATE TABLE plain(id INTEGER PRIMARY KEY, data BLOB NOT NULL, key0 BLOB NOT NULL,"
                          " key1 BLOB NOT NULL, key2 BLOB NOT NULL, key3 BLOB NOT NULL);";
        // Having id as the second column lets ORDER BY key, id be read straight from the index,
        // with equal keys in insertion order and no sort step.
        for (int k = 0; k < 4; ++k)
            sql += "CREATE INDEX plain_key" + std::to_string(k) + " ON plain(key" + std::to_string(k) + ", id);";
        check_sql(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "plain schema");
    }
    void close() { sqlite3_close(db); }
    double insert_all(const std::vector<CatalogRecord>& rows) {
        // Key columns are built from the layout the engine file is created with, so both sides
        // sort the same bytes.
        const pc::FileLayout& layout = catalog_file_layout();
        Clock::time_point start = Clock::now();
        sqlite3_stmt* st = nullptr;
        check_sql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "plain begin");
        check_sql(sqlite3_prepare_v2(db, "INSERT INTO plain(data, key0, key1, key2, key3) VALUES (?1, ?2, ?3, ?4, ?5)",
                                     -1, &st, nullptr),
                  "plain prepare");
        // Bound below without a copy, so these buffers must stay untouched until the step has run.
        // Each key's segments together must fit in 32 bytes; label, name and extension take 11 + 8
        // + 3 = 22.
        uint8_t values[4][32];
        for (const CatalogRecord& r : rows) {
            sqlite3_bind_blob(st, 1, r.bytes, CATALOG_RECORD_SIZE, SQLITE_STATIC);
            for (int k = 0; k < 4; ++k) {
                int n = 0;
                // Joins the key's segments in layout order into one blob; n is the write position
                // and ends as the key's length.
                for (int s = 0; s < layout.keys[k].segment_count; ++s) {
                    std::memcpy(values[k] + n, r.bytes + layout.keys[k].segments[s].offset, layout.keys[k].segments[s].length);
                    n += layout.keys[k].segments[s].length;
                }
                // Parameter 1 is the record itself, so key k goes to parameter k + 2: key 3 fills
                // ?5.
                sqlite3_bind_blob(st, k + 2, values[k], n, SQLITE_STATIC);
            }
            check_sql(sqlite3_step(st), "plain insert");
            // A statement has to be reset before it can take new bindings and run again.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "plain commit");
        return seconds_since(start);
    }
    // One row as the engine hands it out: the record and its key value copied into buffers.
    void take(sqlite3_stmt* st) {
        // SQLite's column pointers last only until the next step or reset, so the row is copied
        // out at once.
        std::memcpy(record, sqlite3_column_blob(st, 1), CATALOG_RECORD_SIZE);
        std::memcpy(key, sqlite3_column_blob(st, 2), sqlite3_column_bytes(st, 2));
        checksum += record[0] + key[0];
    }
    // The index holds only the key and the id, so each row also costs a lookup of its data in the
    // table. Preparing the statement is timed; building its text is not.
    double walk(int k, long& count) {
        std::string column = "key" + std::to_string(k);
        std::string sql = "SELECT id, data, " + column + " FROM plain ORDER BY " + column + ", id";
        Clock::time_point start = Clock::now();
        sqlite3_stmt* st = nullptr;
        check_sql(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), "plain walk");
        count = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            take(st);
            ++count;
        }
        sqlite3_finalize(st);
        return seconds_since(start);
    }
    double labels(long& count) {
        Clock::time_point start = Clock::now();
        sqlite3_stmt* st = nullptr;
        // One prepared search is run again for each label, from the key found last, as the
        // counterpart of Get Greater.
        check_sql(sqlite3_prepare_v2(db, "SELECT id, data, key0 FROM plain WHERE key0 > ?1 ORDER BY key0, id LIMIT 1",
                                     -1, &st, nullptr),
                  "plain labels");
        count = 0;
        uint8_t last[11] = {};
        // A zero-length blob sorts before every longer one, so the first search finds the lowest
        // label. The pointer must not be null: that would bind NULL, and a comparison with NULL
        // matches no row.
        sqlite3_bind_blob(st, 1, last, 0, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            take(st);
            ++count;
            std::memcpy(last, key, 11);
            sqlite3_reset(st);
            // SQLite takes its own copy here, since last is overwritten while it is still bound.
            // The 11 bytes are the full width of the label key.
            sqlite3_bind_blob(st, 1, last, 11, SQLITE_TRANSIENT);
        }
        sqlite3_finalize(st);
        return seconds_since(start);
    }
};

// Gives -1 when the file can't be examined.
long file_size(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The record's fields as columns, one index per key path: what SQL alone would make of the rows.
long plain_fields_bytes(const std::vector<CatalogRecord>& rows, const std::string& path) {
    sqlite3* db = nullptr;
    check_sql(sqlite3_open(path.c_str(), &db), "fields open");
    // The text ends in BEGIN, so the transaction opened here spans all the inserts up to the
    // COMMIT below.
    check_sql(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE entries(name BLOB, ext BLOB, label BLOB, attribute INTEGER, date INTEGER,"
                           " time INTEGER, size INTEGER, filler BLOB);"
                           "CREATE INDEX by_label ON entries(label);"
                           "CREATE INDEX by_name ON entries(name, ext, label);"
                           "CREATE INDEX by_label_name ON entries(label, name, ext);"
                           "CREATE INDEX by_ext ON entries(ext, name, label); BEGIN",
                           nullptr, nullptr, nullptr),
              "fields schema");
    sqlite3_stmt* st = nullptr;
    check_sql(sqlite3_prepare_v2(db, "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &st, nullptr),
              "fields prepare");
    for (const CatalogRecord& r : rows) {
        uint16_t date, time;
        uint32_t size;
        std::memcpy(&date, r.bytes + FIELD_DATE, 2);
        std::memcpy(&time, r.bytes + FIELD_TIME, 2);
        std::memcpy(&size, r.bytes + FIELD_SIZE, 4);
        sqlite3_bind_blob(st, 1, r.bytes + FIELD_NAME, 8, SQLITE_STATIC);
        sqlite3_bind_blob(st, 2, r.bytes + FIELD_EXTENSION, 3, SQLITE_STATIC);
        sqlite3_bind_blob(st, 3, r.bytes + FIELD_LABEL, 11, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, r.bytes[FIELD_ATTRIBUTE]);
        sqlite3_bind_int(st, 5, date);
        sqlite3_bind_int(st, 6, time);
        // Bound as 64 bits because an unsigned 32-bit size may exceed the range of a signed int.
        sqlite3_bind_int64(st, 7, size);
        sqlite3_bind_blob(st, 8, r.bytes + FIELD_FILLER, CATALOG_RECORD_SIZE - FIELD_FILLER, SQLITE_STATIC);
        check_sql(sqlite3_step(st), "fields insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "fields commit");
    sqlite3_close(db);  // the last connection: the log is checkpointed into the file
    return file_size(path);
}

// Turns seconds into nanoseconds per operation; ops must not be zero. With 0.5 s against 0.25 s
// over 1,000,000 operations it prints 500.0, 250.0 and 2.00, so a ratio above 1 means the engine
// is slower.
void print_row(const char* what, double engine_s, double plain_s, long ops) {
    double e = engine_s * 1e9 / ops, p = plain_s * 1e9 / ops;
    std::printf("%-34s %10ld %12.1f %12.1f %8.2f\n", what, ops, e, p, e / p);
}


}  // namespace

// Both sides insert everything into a fresh file of their own.
double best_insert(Engine& engine, Plain& plain, const std::vector<CatalogRecord>& rows, const std::string& work,
                   double& plain_best) {
    // Larger than any real time, so the first measurement always replaces it.
    double engine_best = 1e30;
    plain_best = 1e30;
    for (int round = 0; round < 2; ++round) {
        // The old files must go before create overwrites the paths. Nothing is closed after the
        // last round: the caller walks the files that round leaves open.
        if (round > 0) {
            engine.close();
            plain.close();
            std::filesystem::remove(engine.path);
            std::filesystem::remove(plain.path);
        }
        engine.create(work + "/engine" + std::to_string(round) + ".dbf");
        plain.create(work + "/plain" + std::to_string(round) + ".db");
        // The order is swapped in the second round, so neither side has the first turn both times.
        if (round == 0) {
            engine_best = std::min(engine_best, engine.insert_all(rows));
            plain_best = std::min(plain_best, plain.insert_all(rows));
        } else {
            plain_best = std::min(plain_best, plain.insert_all(rows));
            engine_best = std::min(engine_best, engine.insert_all(rows));
        }
    }
    return engine_best;
}

int main(int argc, char** argv) {
    int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Text that isn't a number reads as 0 and so ends up here too.
    if (records <= 0) {
        std::fprintf(stderr, "usage: engine_bench [RECORDS] [DIRECTORY]\n");
        return 2;
    }
    std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string work = dir + "/engine-bench-XXXXXX";
    // Replaces the X's in place, so from here on work holds the real folder name.
    if (!mkdtemp(work.data())) fail("mkdtemp", 0);

    std::vector<CatalogRecord> rows = make_catalogue(records, 100);
    std::printf("%d records, %d labels, in %s\n\n", records, (records + 99) / 100, work.c_str());
    std::printf("%-34s %10s %12s %12s %8s\n", "operation", "count", "engine ns", "plain ns", "ratio");
    Engine engine;
    Plain plain;
    double plain_insert = 0;
    double engine_insert = best_insert(engine, plain, rows, work, plain_insert);
    print_row("insert, one transaction", engine_insert, plain_insert, records);

    static const char* walks[] = {"walk key 0 (label)", "walk key 1 (name, ext, label)", "walk key 2 (label, name, ext)",
                                  "walk key 3 (ext, name, label)"};
    // A copy of the shared settings, kept so that they can be put back after each index-only walk.
    const pc::WalkSortTuning sorting = pc::walk_sort_tuning();
    pc::WalkSortTuning index_only = sorting;
    // A threshold that no walk reaches, which keeps the engine on the index to the end.
    index_only.min_steps = INT64_MAX;
    for (int16_t k = 0; k < 4; ++k) {
        double best_e = 1e30, best_i = 1e30, best_p = 1e30;
        long ce = 0, ci = 0, cp = 0;
        for (int round = 0; round < 3; ++round) {
            best_e = std::min(best_e, engine.walk(k, ce));
            pc::walk_sort_tuning() = index_only;
            best_i = std::min(best_i, engine.walk(k, ci));
            // Restored at once, since the next round and the label walk below must run with the
            // normal settings.
            pc::walk_sort_tuning() = sorting;
            best_p = std::min(best_p, plain.walk(k, cp));
        }
        // A walk cut short by an error would show a falsely good time, so every count must equal
        // the number of records.
        if (ce != records || ci != records || cp != records) fail("walk count", static_cast<int>(ce));
        print_row(walks[k], best_e, best_p, ce);
        print_row("  the same, index walk only", best_i, best_p, ci);
    }
    double best_e = 1e30, best_p = 1e30;
    long ce = 0, cp = 0;
    for (int round = 0; round < 3; ++round) {
        best_e = std::min(best_e, engine.labels(ce));
        best_p = std::min(best_p, plain.labels(cp));
    }
    // The sides are compared with each other, not with the computed number of labels, because
    // label names repeat beyond 10,000.
    if (ce != cp) fail("label count", static_cast<int>(ce));
    print_row("get greater over the labels", best_e, best_p, ce);

    // Closed before measuring: when the last connection closes, SQLite moves its write-ahead log
    // into the database file, so the size then covers all rows.
    engine.close();
    plain.close();
    std::printf("\nfile sizes: engine %ld bytes, plain %ld bytes (checksums %llu %llu)\n", file_size(engine.path),
                file_size(plain.path), static_cast<unsigned long long>(engine.checksum),
                static_cast<unsigned long long>(plain.checksum));
    long fields = plain_fields_bytes(rows, work + "/fields.db");
    // For example, 200,000,000 bytes over 1,000,000 records is 200.0 per entry; a final ratio
    // below 1 means the engine's file is the smaller.
    double ours = static_cast<double>(file_size(engine.path)) / records, theirs = static_cast<double>(fields) / records;
    std::printf("bytes per entry: engine %.1f, plain table of the fields with one index per key path %.1f,"
                " ratio %.2f\n",
                ours, theirs, ours / theirs);
    std::filesystem::remove_all(work);
    return 0;
}
