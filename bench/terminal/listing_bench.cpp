// F6 to the last page of a large catalogue (by default 1,000,000 entries: 10,000 disks of 100),
// the real program on a pseudo-terminal with every page's Space typed ahead, against the sqlite3
// shell selecting the same rows in the same order from a plain table of them, into /dev/null and
// on a terminal. The program is timed from its menu to its exit, sqlite3 from start to exit, the
// sides taking turns; the best of the rounds counts. Prints the times and the ratios, and the
// processor time the program used beside its wall time (the two apart: it waited, or shared).
// listing_bench [ENTRIES] [DIRECTORY] [EARLIER_DSKLOG] (a directory kept from an earlier run of the
// same count is used again; an earlier build of the program, when named, takes its turn too and
// is printed as a ratio to this one).
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/record_engine.h"
#include "pty_child.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ENTRIES_PER_DISK = 100;
constexpr int LINES_PER_PAGE = 18;  // what the listing shows before it asks for Space
constexpr int ROUNDS = 2;

// xterm's keys, as its terminfo describes them.
constexpr char KEY_F1[] = "\x1bOP", KEY_F6[] = "\x1b[17~", KEY_F10[] = "\x1b[21~";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "listing_bench: %s\n", what.c_str());
    std::exit(1);
}

void put_text(uint8_t* field, int width, const std::string& text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), width));
}

// Entry `i`: disk i / 100, names that differ in every position, sizes and dates that vary.
CatalogRecord entry(long i) {
    static const char* extensions[] = {"EXE", "COM", "TXT", "DOC", "BAT", "SYS", "DAT", ""};
    uint64_t mix = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    CatalogRecord r{};
    char text[16];
    std::snprintf(text, sizeof text, "F%07llX", static_cast<unsigned long long>(mix >> 36));
    put_text(r.bytes + FIELD_NAME, 8, text);
    put_text(r.bytes + FIELD_EXTENSION, 3, extensions[(mix >> 20) % 8]);
    std::snprintf(text, sizeof text, "DISK%06d", static_cast<int>(i / ENTRIES_PER_DISK % 1000000));
    put_text(r.bytes + FIELD_LABEL, DISK_LABEL_SIZE, text);
    r.bytes[FIELD_ATTRIBUTE] = 0x20;
    uint16_t date = static_cast<uint16_t>(((10 + (mix >> 8) % 15) << 9) | ((1 + (mix >> 12) % 12) << 5) | (1 + (mix >> 16) % 28));
    uint16_t time = static_cast<uint16_t>((((mix >> 24) % 24) << 11) | (((mix >> 30) % 60) << 5));
    uint32_t size = static_cast<uint32_t>((mix >> 40) % 1000000);
    std::memcpy(r.bytes + FIELD_DATE, &date, 2);
    std::memcpy(r.bytes + FIELD_TIME, &time, 2);
    std::memcpy(r.bytes + FIELD_SIZE, &size, 4);
    return r;
}

std::string field(const CatalogRecord& r, int offset, int width) {
    std::string text(reinterpret_cast<const char*>(r.bytes + offset), width);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void make_catalogue(const std::string& path, long entries) {
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) fail("cannot create " + path);
    uint8_t block[POSITION_BLOCK_SIZE] = {};
    char name[4096];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    if (pc::engine_call(OP_OPEN, block, nullptr, nullptr, name, -1) != 0) fail("cannot open " + path);
    pc::engine_call(OP_BEGIN_TRANSACTION, block, nullptr, nullptr, nullptr, 0);
    for (long i = 0; i < entries; ++i) {
        CatalogRecord r = entry(i);
        uint16_t length = CATALOG_RECORD_SIZE;
        uint8_t key[KEY_BUFFER_SIZE];
        if (pc::engine_call(OP_INSERT, block, r.bytes, &length, key, 0) != 0) fail("insert failed");
    }
    if (pc::engine_call(OP_END_TRANSACTION, block, nullptr, nullptr, nullptr, 0) != 0) fail("commit failed");
    pc::engine_call(OP_CLOSE, block, nullptr, nullptr, nullptr, 0);
}

// The same rows as a plain table with one index in the listing's order.
void make_plain(const std::string& path, long entries) {
    sqlite3* db = nullptr;
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    };
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("cannot open " + path);
    exec("CREATE TABLE entries(name TEXT, ext TEXT, label TEXT, size INTEGER, date INTEGER, time INTEGER, attr INTEGER)");
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &st, nullptr);
    for (long i = 0; i < entries; ++i) {
        CatalogRecord r = entry(i);
        std::string texts[3] = {field(r, FIELD_NAME, 8), field(r, FIELD_EXTENSION, 3), field(r, FIELD_LABEL, DISK_LABEL_SIZE)};
        for (int t = 0; t < 3; ++t) sqlite3_bind_text(st, t + 1, texts[t].c_str(), -1, SQLITE_TRANSIENT);
        uint16_t date, time;
        uint32_t size;
        std::memcpy(&date, r.bytes + FIELD_DATE, 2);
        std::memcpy(&time, r.bytes + FIELD_TIME, 2);
        std::memcpy(&size, r.bytes + FIELD_SIZE, 4);
        sqlite3_bind_int64(st, 4, size);
        sqlite3_bind_int(st, 5, date);
        sqlite3_bind_int(st, 6, time);
        sqlite3_bind_int(st, 7, r.bytes[FIELD_ATTRIBUTE]);
        if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
    exec("CREATE INDEX by_label ON entries(label, name, ext)");
    sqlite3_close(db);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const std::vector<std::string> ENVIRONMENT = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=/tmp"};

struct Listing {
    double seconds = 1e9, cpu_seconds = 0;  // wall from the menu; processor time of the whole run
    size_t bytes = 0;
};

// The program from its menu to its exit: F6 in label order, Space at every page, a key at the end, F10.
Listing time_listing(const std::string& binary, const std::string& directory, long entries) {
    std::string keys = std::string(KEY_F6) + KEY_F1 + std::string(entries / LINES_PER_PAGE, ' ') + "\r" + KEY_F10;
    bench::PtyChild child = bench::pty_start({binary}, directory, ENVIRONMENT);
    bench::pty_exchange(child, "", 200);  // the menu: the terminal is the program's now
    Listing listing;
    Clock::time_point start = Clock::now();
    listing.bytes = bench::pty_until_exit(child, keys);
    listing.seconds = seconds_since(start);
    if (bench::pty_wait(child, &listing.cpu_seconds) != 0) fail(binary + " did not end with status 0");
    return listing;
}

void keep_best(Listing& best, const Listing& round) {
    if (round.seconds < best.seconds) best = round;
}

constexpr char SELECT[] = "SELECT name, ext, label, size, date, time, attr FROM entries ORDER BY label, name, ext";

// sqlite3 on a terminal, every row drawn.
double time_select_shown(const std::string& plain, size_t& bytes) {
    Clock::time_point start = Clock::now();
    bench::PtyChild child = bench::pty_start({SQLITE3_PROGRAM, plain, SELECT}, "/", ENVIRONMENT);
    bytes = bench::pty_until_exit(child, "");
    double seconds = seconds_since(start);
    if (bench::pty_wait(child) != 0) fail("sqlite3 did not end with status 0");
    return seconds;
}

// sqlite3 writing the rows to /dev/null: the select and its text alone.
double time_select(const std::string& plain) {
    const char* argv[] = {SQLITE3_PROGRAM, plain.c_str(), SELECT, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, SQLITE3_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("sqlite3 failed");
    double seconds = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    long entries = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (entries < LINES_PER_PAGE) fail("at least one page of entries, please");
    std::filesystem::path directory = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "listing_bench";
    std::filesystem::path stamp = directory / "entries";
    long made = 0;
    if (std::ifstream in{stamp}; in) in >> made;
    if (made != entries) {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        Clock::time_point start = Clock::now();
        make_catalogue(directory / "dsklog.dbf", entries);
        make_plain(directory / "plain.db", entries);
        std::ofstream{stamp} << entries << "\n";
        std::printf("made %ld entries in %.1f s\n", entries, seconds_since(start));
    }
    std::string earlier = argc > 3 ? argv[3] : "";
    Listing listing, earlier_listing;
    double best_select = 1e9, best_shown = 1e9;
    size_t shown_bytes = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        keep_best(listing, time_listing(DSKLOG_BINARY, directory, entries));
        if (!earlier.empty()) keep_best(earlier_listing, time_listing(earlier, directory, entries));
        best_select = std::min(best_select, time_select(directory / "plain.db"));
        best_shown = std::min(best_shown, time_select_shown(directory / "plain.db", shown_bytes));
    }
    double best_listing = listing.seconds;
    std::printf("F6 to the last page of %ld entries:     %6.2f s (%zu bytes to the terminal; processor %.2f s)\n",
                entries, best_listing, listing.bytes, listing.cpu_seconds);
    if (!earlier.empty())
        std::printf("the earlier program, the same keys:     %6.2f s (%zu bytes; processor %.2f s)  this one %.2fx of it\n",
                    earlier_listing.seconds, earlier_listing.bytes, earlier_listing.cpu_seconds,
                    best_listing / earlier_listing.seconds);
    std::printf("sqlite3 select of the same rows, /dev/null: %6.2f s  ratio %.2fx (target at most 1.5x: %s)\n",
                best_select, best_listing / best_select, best_listing <= 1.5 * best_select ? "met" : "missed");
    std::printf("sqlite3 select on a terminal:           %6.2f s (%zu bytes)  ratio %.2fx\n", best_shown, shown_bytes,
                best_listing / best_shown);
    return 0;
}
