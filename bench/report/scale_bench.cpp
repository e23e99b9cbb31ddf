// Both programs on two catalogue sizes (by default 1,000,000 and 5,000,000 entries, one disk per
// 100): every command that reads the whole catalogue, each run as the real program in a child
// process (dsklog on a pseudo-terminal, every page's key typed ahead), with its wall time, its
// peak memory, and the ratio of the time per entry at the large size to that at the small one
// (1.00 = linear); last, find's index built and find through it. Beside create and each F7 order,
// SQLite alone on the same file and settings (the indented rows): the same rows inserted into the
// same schema, one prepared INSERT per row in one transaction, and the records read in each order
// through the order's index and through a table scan and SQLite's sorter, so that a growth per
// entry that is SQLite's own shows as such. Not run by CI: it takes minutes and some gigabytes of
// disk.
// Usage: scale_bench [SMALL_ENTRIES [LARGE_ENTRIES [DIRECTORY]]]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_catalogue.h"
#include "catalog.h"
#include "find_index.h"
#include "platform/engine/record_engine.h"

namespace {

namespace fs = std::filesystem;
using bench::fail;
using bench::Measure;

constexpr int LABELS_PER_PAGE = 54;  // what F5 shows before it asks for a key
constexpr int LINES_PER_PAGE = 18;   // likewise F6
constexpr int MAX_QUIET_SECONDS = 120;
const std::string F1 = "\x1bOP", F2 = "\x1bOQ", F3 = "\x1bOR", F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~",
                  F10 = "\x1b[21~";

// The real dsklog in `dir` on a pseudo-terminal of 80 x 25: `keys` typed once it has drawn its menu,
// everything it writes read and dropped, until it ends.
Measure run_dsklog(const fs::path& dir, const std::string& keys) {
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    int terminal = -1;
    winsize size{25, 80, 0, 0};
    pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) fail("forkpty failed");
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        unsetenv("DSKLOG");
        execl(DSKLOG_BINARY, "dsklog", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Never blocked on either side: a full input queue while the program writes its pages would
    // stop both.
    if (fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl failed");
    size_t typed = 0;
    bool drawn = false;
    char buffer[65536];
    for (int quiet_seconds = 0;;) {
        pollfd p{terminal, static_cast<short>(POLLIN | (drawn && typed < keys.size() ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 1000) < 0) fail("poll failed");
        // A program that waits for a key no one types any more: too few keys for its pages.
        quiet_seconds = p.revents ? 0 : quiet_seconds + 1;
        if (quiet_seconds == MAX_QUIET_SECONDS) {
            kill(child, SIGKILL);
            fail("dsklog waits for more keys than were typed");
        }
        if (p.revents & POLLIN) {
            ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;
            drawn = true;
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
        if (p.revents & POLLOUT) {
            ssize_t n = write(terminal, keys.data() + typed, std::min<size_t>(keys.size() - typed, 4096));
            if (n > 0) typed += static_cast<size_t>(n);
        }
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) fail("wait failed");
    close(terminal);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("dsklog did not end with status 0");
    if (typed != keys.size()) fail("dsklog ended before it read every key");
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

// dskutil with `words` on the catalogue, its standard output into `out`.
Measure run_dskutil(const fs::path& catalogue, std::vector<std::string> words, const fs::path& out) {
    words.push_back("--catalog=" + catalogue.string());
    return bench::measure([&] {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) return 126;
        std::vector<char*> argv{const_cast<char*>("dskutil")};
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(DSKUTIL_BINARY, argv.data());
        return 127;
    });
}

// 0 when find's index of the catalogue was built.
int build_find_index_of(const fs::path& catalogue) {
    Catalog catalog;
    if (!open_catalog("scale_bench", catalogue.c_str(), CatalogUse::write, catalog)) return 1;
    std::string error;
    bool built = bring_find_index_up_to_date(catalog.position_block, error);
    close_catalog(catalog);
    if (!built) std::fprintf(stderr, "scale_bench: find's index: %s\n", error.c_str());
    return built ? 0 : 1;
}

// The engine's settings for a connection of its own (record_engine_files.cpp).
sqlite3* open_like_the_engine(const fs::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; PRAGMA temp_store = FILE",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot open " + path.string() + " with SQLite");
    return db;
}

// SQLite alone writing the rows create_catalog writes, into an empty file of the same schema.
int sqlite_insert_all(const fs::path& path, uint32_t entries) {
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) return 1;
    sqlite3* db = open_like_the_engine(path);
    sqlite3_stmt* insert = nullptr;
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "INSERT INTO records(id, data) VALUES (?1, ?2)", -1, &insert, nullptr);
    for (uint32_t i = 0; i < entries && rc == SQLITE_OK; ++i) {
        CatalogRecord record = bench::record_of(bench::row_of(i));
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_blob(insert, 2, record.bytes, CATALOG_RECORD_SIZE, SQLITE_STATIC);
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

// SQLite alone reading every record (id and data) with `sql`: 0 when it read `entries` rows.
int sqlite_read_all(const fs::path& path, const std::string& sql, uint32_t entries) {
    sqlite3* db = open_like_the_engine(path);
    sqlite3_stmt* st = nullptr;
    uint32_t rows = 0;
    uint64_t checksum = 0;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        for (; sqlite3_step(st) == SQLITE_ROW; ++rows)
            checksum += static_cast<const uint8_t*>(sqlite3_column_blob(st, 1))[0] + sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows == entries && checksum != 0 ? 0 : 1;
}

std::string repeated(const std::string& key, uint32_t times) {
    std::string keys;
    keys.reserve(key.size() * times);
    for (uint32_t i = 0; i < times; ++i) keys += key;
    return keys;
}

struct Command {
    std::string name;
    Measure at[2];
};

std::vector<Command> measure_all(const fs::path& dir, uint32_t entries, std::vector<Command> commands, int column) {
    fs::path catalogue = dir / "dsklog.dbf", out = dir / "output";
    uint32_t labels = (entries + bench::ENTRIES_PER_LABEL - 1) / bench::ENTRIES_PER_LABEL;
    std::vector<std::pair<std::string, Measure>> runs;
    // Each file just written goes to disk before the next timing, so that its writeback (nearly
    // 1 GB at 5,000,000 entries) is not timed with the commands after it.
    runs.emplace_back("create (one transaction)",
                      bench::measure([&] { return bench::create_catalog(catalogue, entries), 0; }));
    sync();
    fs::path peer = dir / "sqlite.dbf";
    runs.emplace_back("  SQLite alone: the same inserts", bench::measure([&] { return sqlite_insert_all(peer, entries); }));
    fs::remove(peer);
    fs::remove(peer.string() + "-wal");
    fs::remove(peer.string() + "-shm");
    sync();
    runs.emplace_back("dsklog start and F10", run_dsklog(dir, F10));
    runs.emplace_back("dsklog F5 to the last page", run_dsklog(dir, F5 + repeated(" ", labels / LABELS_PER_PAGE + 1) + F10));
    runs.emplace_back("dsklog F6 to the last page",
                      run_dsklog(dir, F6 + F1 + repeated(" ", entries / LINES_PER_PAGE + 1) + "\r" + F10));
    const std::string orders[] = {F1, F2, F3};
    const char* names[] = {"label", "name", "extension"};
    const char* columns[] = {"key2", "key1", "key3"};  // the key paths of the three orders
    for (int o = 0; o < 3; ++o) {
        runs.emplace_back(std::string("dsklog F7 by ") + names[o], run_dsklog(dir, F7 + orders[o] + F10));
        std::string order = std::string(" ORDER BY ") + columns[o] + ", id";
        runs.emplace_back("  SQLite alone: index order", bench::measure([&] {
                              return sqlite_read_all(catalogue, "SELECT id, data FROM records" + order, entries);
                          }));
        runs.emplace_back("  SQLite alone: scan and sort", bench::measure([&] {
                              return sqlite_read_all(catalogue, "SELECT id, data FROM records NOT INDEXED" + order, entries);
                          }));
    }
    runs.emplace_back("dskutil find '*.EXE'", run_dskutil(catalogue, {"find", "*.EXE"}, out));
    runs.emplace_back("dskutil find 'F123*.*'", run_dskutil(catalogue, {"find", "F123*.*"}, out));
    runs.emplace_back("dskutil export (CSV)", run_dskutil(catalogue, {"export", "--format=csv"}, out));
    runs.emplace_back("dskutil stats", run_dskutil(catalogue, {"stats"}, out));
    // Last, as it adds find's index to the file (which a catalogue dsklog alone wrote lacks, so
    // that find walks the records above): built as dskutil's writers build it, then used.
    runs.emplace_back("find's index built", bench::measure([&] { return build_find_index_of(catalogue); }));
    runs.emplace_back("dskutil find '*.EXE' (index)", run_dskutil(catalogue, {"find", "*.EXE"}, out));
    runs.emplace_back("dskutil find '*.*' (index)", run_dskutil(catalogue, {"find", "*.*"}, out));
    if (commands.empty())
        for (auto& r : runs) commands.push_back({r.first, {}});
    for (size_t i = 0; i < runs.size(); ++i) commands[i].at[column] = runs[i].second;
    std::printf("%u entries: file %.1f MiB\n", entries, fs::file_size(catalogue) / 1048576.0);
    std::fflush(stdout);
    return commands;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t sizes[2] = {argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000,
                         argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 5000000};
    if (sizes[0] == 0 || sizes[1] == 0) {
        std::fprintf(stderr, "usage: scale_bench [SMALL_ENTRIES [LARGE_ENTRIES [DIRECTORY]]]\n");
        return 2;
    }
    std::string pattern = ((argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) / "scale-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
    std::vector<Command> commands;
    for (int column = 0; column < 2; ++column) {
        fs::path dir = fs::path(pattern) / std::to_string(sizes[column]);
        fs::create_directory(dir);
        commands = measure_all(dir, sizes[column], commands, column);
        fs::remove_all(dir);
    }
    fs::remove_all(pattern);
    std::printf("\n%-30s %12s %9s %12s %9s %13s\n", "command", "small s", "peak MiB", "large s", "peak MiB",
                "per-entry x");
    double scale = static_cast<double>(sizes[1]) / sizes[0];
    for (const Command& c : commands)
        std::printf("%-30s %12.2f %9.1f %12.2f %9.1f %12.2fx\n", c.name.c_str(), c.at[0].seconds,
                    bench::mib(c.at[0].peak_kib), c.at[1].seconds, bench::mib(c.at[1].peak_kib),
                    c.at[1].seconds / c.at[0].seconds / scale);
    return 0;
}
