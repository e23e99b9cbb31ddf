// find and dups at collection scale, each against a peer in the same run. Two catalogues made
// with dskutil create: 1,000,000 records of root-only disks, and 1,000,000 entries of disks read
// whole (in directories three levels deep, with long names), written through dskutil's own store,
// names drawn from one vocabulary so that most repeat across disks. find: each pattern in-process
// (the database time) and as a command, against plocate over a database of the same names built
// with plocate-build: every entry's short path and, for an entry with a long name, also the path
// that ends in its long name, since find matches a name pattern against both. plocate then lists
// a long-named entry that fits by both names twice; its lines are counted back to the entries
// they name, and the output shows both beside find's hits. Letters match in either case in find,
// so plocate gets -i where long names (in mixed case) are among the names searched. dups against
// the sqlite3 shell grouping the same rows; the index's bytes per name against plocate's; the
// peak memory of each find and of building the index against plocate's and plocate-build's. Best
// of a few rounds; ratios above 1 are slower (or larger) than the peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "catalog.h"
#include "deep_disk.h"
#include "deep_store.h"
#include "find.h"
#include "find_index.h"
#include "platform/engine/record_engine_database.h"
#include "store/catalog_record.h"

namespace {

using namespace bench;

constexpr long ENTRIES = 1000000;
constexpr int RECORDS_PER_DISK = 100;   // root-only disks
constexpr int ENTRIES_PER_DEEP_DISK = 200;
constexpr int ROUNDS = 3;
const char* const EXTENSIONS[] = {"EXE", "COM", "TXT", "DAT", "DOC", "BAT", "SYS", "", "ZIP", "BAS"};
const char* const SYLLABLES[] = {"DO", "OM", "KE", "EN", "WIN", "ZIP", "SET", "UP", "PRO", "TEX", "MAN", "CAL",
                                 "LOG", "RUN", "ED", "IT", "PAK", "SND", "VGA", "MID", "BAR", "FOO", "XY", "QU"};
const char* const TOP_DIRS[] = {"GAMES", "UTILS", "DOCS", "WORK", "DRIVERS"};

// A fixed sequence of numbers, the same in every run.
struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Small values far more often than large ones, as names repeat in a collection.
    uint32_t skewed(uint32_t n) {
        double u = static_cast<double>(next() % 1000000) / 1e6;
        return static_cast<uint32_t>(u * u * u * n) % n;
    }
};

// Name `i` of the vocabulary: two or three syllables, at most 8 characters.
std::string base_name(uint32_t i) {
    constexpr uint32_t n = sizeof SYLLABLES / sizeof *SYLLABLES;
    std::string name = std::string(SYLLABLES[i % n]) + SYLLABLES[(i / n) % n];
    if (i >= n * n) name += SYLLABLES[(i / n / n) % n];
    if (name.size() > 8) name.resize(8);
    return name;
}

const char* extension(uint32_t i) { return EXTENSIONS[i % (sizeof EXTENSIONS / sizeof *EXTENSIONS)]; }

std::string dotted(const std::string& name, const char* ext) { return *ext ? name + "." + ext : name; }

double best_command(const std::vector<std::string>& args, int rounds, bool must_succeed = false) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        Child c = run(args);
        if (c.exit_code == 127 || (must_succeed && c.exit_code != 0))
            throw std::runtime_error("failed: " + args[0] + " " + args[1]);
        best = std::min(best, c.seconds);
    }
    return best;
}

// The peak memory of one run of `args`, in KiB, as GNU time reports it: a child forked from this
// process would count the benchmark's own memory, which it holds until it starts the program.
long peak_kib(const std::string& dir, std::vector<std::string> args) {
    std::string report = dir + "/peak.txt";
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    if (run(args).exit_code == 127) throw std::runtime_error("failed: " + args[5]);
    long kib = 0;
    FILE* f = std::fopen(report.c_str(), "r");
    if (!f || std::fscanf(f, "%ld", &kib) != 1) throw std::runtime_error("no peak memory from /usr/bin/time");
    std::fclose(f);
    return kib;
}

double mib(long kib) { return static_cast<double>(kib) / 1024; }

// The names plocate's database holds, each with the number of the entry it names (an entry with a
// long name has two).
struct Names {
    std::vector<std::string> paths;
    std::vector<uint32_t> entries;
    uint32_t count = 0;  // entries
    void add(const std::string& path) {
        paths.push_back(path);
        entries.push_back(count++);
    }
    void add_other(const std::string& path) {  // another name of the last entry added
        paths.push_back(path);
        entries.push_back(count - 1);
    }
};

std::string output_of(const std::string& command) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
    return text;
}

void open_or_throw(const std::string& path, Catalog& catalog) {
    if (!open_catalog("bench", path.c_str(), CatalogUse::write, catalog)) throw std::runtime_error("cannot open " + path);
}

void call(uint8_t* position, int16_t op, void* data = nullptr, uint16_t length = 0, int16_t key_number = 0) {
    char key[256] = {};
    if (record_manager_call(op, position, data, &length, key, key_number) != STATUS_OK)
        throw std::runtime_error("record manager operation " + std::to_string(op) + " failed");
}

CatalogRecord record_of(const std::string& label, const std::string& name, uint8_t attributes, uint32_t size) {
    CatalogRecord r{};
    char packed[12];
    pack_name(name.c_str(), packed);
    std::memcpy(r.bytes + FIELD_NAME, packed, 11);
    pack_name(label.c_str(), packed);
    std::memcpy(r.bytes + FIELD_LABEL, packed, 11);
    r.bytes[FIELD_ATTRIBUTE] = attributes;
    uint16_t date = (11 << 9) | (3 << 5) | 4, time = (13 << 11) | (5 << 5) | 4;
    std::memcpy(r.bytes + FIELD_DATE, &date, 2);
    std::memcpy(r.bytes + FIELD_TIME, &time, 2);
    std::memcpy(r.bytes + FIELD_SIZE, &size, 4);
    return r;
}

void insert(uint8_t* position, CatalogRecord r) { call(position, OP_INSERT, r.bytes, CATALOG_RECORD_SIZE, KEY_LABEL); }

void build_index(const std::string& path) {
    Catalog catalog;
    open_or_throw(path, catalog);
    Clock::time_point start = Clock::now();
    std::string error;
    if (!bring_find_index_up_to_date(catalog.position_block, error)) throw std::runtime_error("index: " + error);
    std::printf("  find's index built in %.2f s\n", seconds_since(start));
    close_catalog(catalog);
}

// The peak memory of building the index again as dskutil add does (a copy of the catalogue
// without its index, a small floppy added) beside plocate-build's over the same names.
void bench_build_memory(const std::string& dir, const std::string& catalog_path, const std::string& name) {
    std::string copy = dir + "/rebuilt.dbf", image = dir + "/small.img";
    std::filesystem::copy_file(catalog_path, copy, std::filesystem::copy_options::overwrite_existing);
    must({"sqlite3", copy, "DELETE FROM find_meta"});
    must({"mkfs.fat", "-C", "-n", "SMALLDISK", image, "1440"});
    touch(dir + "/one.txt");
    must({"mcopy", "-i", image, dir + "/one.txt", "::ONE.TXT"});
    long add = peak_kib(dir, {DSKUTIL_BINARY, "add", "--root-only", "--catalog=" + copy, image});
    if (output_of("sqlite3 " + copy + " 'SELECT count(*) FROM find_meta'") != "1\n")
        throw std::runtime_error("dskutil add did not build find's index");
    long peer = peak_kib(dir, {"plocate-build", "-p", "-l", "no", dir + "/" + name + ".txt", dir + "/rebuilt.plocate"});
    std::printf("  peak memory building find's index (dskutil add): %.1f MiB; plocate-build %.1f MiB; ratio %.2f\n",
                mib(add), mib(peer), static_cast<double>(add) / peer);
    remove_catalog(copy);
    std::filesystem::remove(image);
}

// Root-only disks of RECORDS_PER_DISK names each; a few names hold Q_Q, each disk one name of its own.
void make_records(const std::string& path, Names& names) {
    Catalog catalog;
    open_or_throw(path, catalog);
    call(catalog.position_block, OP_BEGIN_TRANSACTION);
    Random random{42};
    for (long i = 0; i < ENTRIES; ++i) {
        long disk = i / RECORDS_PER_DISK;
        std::string label = "R" + std::to_string(disk);
        uint32_t word = random.skewed(8000);
        std::string name = i % RECORDS_PER_DISK == 0 ? dotted("U" + std::to_string(disk), "DAT")
                           : i % 83333 == 1          ? dotted("ABQ_Q" + std::to_string(i % 100), "TXT")
                                                     : dotted(base_name(word), extension(word + disk % 3));
        insert(catalog.position_block, record_of(label, name, 0x20, static_cast<uint32_t>(word * 37)));
        names.add("/" + label + "/" + name);
    }
    call(catalog.position_block, OP_END_TRANSACTION);
    close_catalog(catalog);
}

DeepEntry entry_of(const std::string& path, const std::string& long_name, uint8_t attributes, uint32_t size,
                   uint64_t content) {
    DeepEntry e{};
    e.path = path;
    e.long_name = long_name;
    e.attributes = attributes;
    e.size = size;
    e.date = (11 << 9) | (3 << 5) | 4;
    e.time = (13 << 11) | (5 << 5) | 4;
    e.hashed = !(attributes & 0x10);
    e.crc32 = static_cast<uint32_t>(content * 2654435761u);
    for (int k = 0; k < SHA256_SIZE; ++k) e.sha256[k] = static_cast<uint8_t>((content * 0x9E3779B97F4A7C15ull) >> (k % 8 * 8) ^ k);
    return e;
}

// Disks read whole: two top directories with two subdirectories each, files in all of them,
// every third file with a long name; the root's entries also as the disk's records.
void make_deep(const std::string& path, Names& names) {
    Catalog catalog;
    open_or_throw(path, catalog);
    call(catalog.position_block, OP_BEGIN_TRANSACTION);
    Random random{7};
    const long disks = ENTRIES / ENTRIES_PER_DEEP_DISK;
    for (long d = 0; d < disks; ++d) {
        DeepDisk disk{};
        std::string label = "D" + std::to_string(d);
        pack_name(label.c_str(), disk.label);
        disk.oem_name = "MSDOS5.0";
        disk.fat_type = "FAT12";
        disk.bytes_per_sector = 512;
        disk.cluster_size = 512;
        disk.capacity = 1457664;
        disk.image_path = "/images/" + label + ".img";
        disk.image_size = 1474560;
        std::vector<std::string> dirs = {""};
        for (int t = 0; t < 2; ++t) {
            std::string top = TOP_DIRS[(d + t) % 5];
            disk.entries.push_back(entry_of("\\" + top, "", 0x10, 0, 0));
            dirs.push_back("\\" + top);
            for (int s = 0; s < 2; ++s) {
                std::string sub = "\\" + top + "\\" + base_name(random.skewed(600));
                disk.entries.push_back(entry_of(sub, "", 0x10, 0, 0));
                dirs.push_back(sub);
            }
        }
        std::vector<std::string> taken;
        while (disk.entries.size() < ENTRIES_PER_DEEP_DISK) {
            size_t n = disk.entries.size();
            uint32_t word = random.skewed(8000);
            std::string name = n == 6 ? "U" + std::to_string(d) + ".DAT"
                               : (d * ENTRIES_PER_DEEP_DISK + static_cast<long>(n)) % 83333 == 1
                                   ? dotted("ABQ_Q" + std::to_string(n), "TXT")
                                   : dotted(base_name(word), extension(word));
            if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
            taken.push_back(name);
            std::string long_name = n % 3 == 0 ? "Setup of " + base_name(word) + " " + std::to_string(word % 10) + ".exe" : "";
            // Most copies of a name hold the same content, one in eight another.
            uint64_t content = word * 8 + (random.next() % 8 == 0 ? 1 + d % 7 : 0);
            disk.entries.push_back(entry_of(dirs[n % dirs.size()] + "\\" + name, long_name, 0x20, word * 37 + 1, content));
        }
        for (const DeepEntry& e : disk.entries) {
            std::string p = "/" + label + e.path;
            std::replace(p.begin(), p.end(), '\\', '/');
            names.add(p);
            if (!e.long_name.empty()) names.add_other(p.substr(0, p.rfind('/') + 1) + e.long_name);
            if (e.path.find('\\', 1) == std::string::npos)
                insert(catalog.position_block, record_of(label, e.path.substr(1), e.attributes, e.size));
        }
        std::string error;
        if (!store_deep_disk(catalog.position_block, disk, error)) throw std::runtime_error("store: " + error);
    }
    call(catalog.position_block, OP_END_TRANSACTION);
    close_catalog(catalog);
}

void plocate_db(const std::string& dir, const std::string& name, const Names& names) {
    std::string list = dir + "/" + name + ".txt";
    FILE* f = std::fopen(list.c_str(), "w");
    for (const std::string& p : names.paths) std::fprintf(f, "%s\n", p.c_str());
    std::fclose(f);
    if (run({"plocate-build", "-p", "-l", "no", list, dir + "/" + name + ".plocate"}).exit_code != 0)
        throw std::runtime_error("plocate-build failed");
}

struct Query {
    const char* find;     // dskutil find's word
    const char* plocate;  // plocate's words for the same names
    bool basename;        // plocate -b: matched against the last part of the path
    bool walk = false;    // also timed without the index (find walking every record and row)
    bool any_case = false;  // plocate -i, for names in mixed case
};

FindRequest request_for(const Query& q, uint8_t pattern[PATTERN_LENGTH], PathPattern& path) {
    FindRequest request{{}, nullptr};
    if (std::strpbrk(q.find, "\\/")) {
        if (!parse_path_pattern(q.find, path)) throw std::runtime_error("bad path pattern");
        request.paths.push_back(path);
    } else {
        if (!parse_find_pattern(q.find, pattern)) throw std::runtime_error("bad pattern");
        request.patterns.push_back(pattern);
        request.long_names.push_back(q.find);
    }
    return request;
}

// Seconds of one in-process find on a copy of the catalogue without its index.
double walk_seconds(const std::string& dir, const std::string& catalog_path, const Query& q) {
    std::string copy = dir + "/walked.dbf";
    std::filesystem::copy_file(catalog_path, copy, std::filesystem::copy_options::overwrite_existing);
    if (run({"sqlite3", copy, "DELETE FROM find_meta"}).exit_code != 0) throw std::runtime_error("sqlite3 failed");
    Catalog catalog;
    open_or_throw(copy, catalog);
    uint8_t pattern[PATTERN_LENGTH];
    PathPattern path;
    FindRequest request = request_for(q, pattern, path);
    FILE* null = std::fopen("/dev/null", "w");
    Clock::time_point start = Clock::now();
    find_entries(catalog.position_block, request, null);
    double seconds = seconds_since(start);
    std::fclose(null);
    close_catalog(catalog);
    std::filesystem::remove(copy);
    return seconds;
}

// plocate's lines, and the entries they name.
struct PeerHits {
    long lines = 0, entries = 0;
};

// Names repeat: two records of a disk may hold the same name, two directories the same path.
using EntriesOf = std::unordered_map<std::string, std::vector<uint32_t>>;

PeerHits peer_hits(const std::string& text, const EntriesOf& entries_of, std::vector<bool>& seen) {
    PeerHits hits;
    std::fill(seen.begin(), seen.end(), false);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        ++hits.lines;
        auto found = entries_of.find(text.substr(at, end - at));
        if (found == entries_of.end()) continue;
        for (uint32_t entry : found->second)
            if (!seen[entry]) {
                seen[entry] = true;
                ++hits.entries;
            }
    }
    return hits;
}

void bench_find(const std::string& dir, const std::string& catalog_path, const std::string& name, const Names& names,
                const std::vector<Query>& queries) {
    EntriesOf entries_of;
    for (size_t i = 0; i < names.paths.size(); ++i) entries_of[names.paths[i]].push_back(names.entries[i]);
    std::vector<bool> seen(names.count);
    Catalog catalog;
    open_or_throw(catalog_path, catalog);
    FILE* null = std::fopen("/dev/null", "w");
    std::string db = dir + "/" + name + ".plocate";
    for (const Query& q : queries) {
        uint8_t pattern[PATTERN_LENGTH];
        PathPattern path;
        FindRequest request = request_for(q, pattern, path);
        long hits = 0;
        double in_process = 1e9;
        Clock::time_point start = Clock::now();
        int repeats = 0;
        while (repeats < 3 || (seconds_since(start) < 1.0 && repeats < 2000)) {
            Clock::time_point one = Clock::now();
            hits = find_entries(catalog.position_block, request, null);
            in_process = std::min(in_process, seconds_since(one));
            ++repeats;
        }
        int rounds = in_process < 0.05 ? 20 : ROUNDS;
        std::vector<std::string> find = {DSKUTIL_BINARY, "find", "--catalog=" + catalog_path, q.find};
        double command = best_command(find, rounds);
        std::vector<std::string> peer = {"plocate", "-d", db};
        if (q.basename) peer.push_back("-b");
        if (q.any_case) peer.push_back("-i");
        peer.push_back(q.plocate);
        double plocate = best_command(peer, rounds);
        std::string quoted_peer = "plocate -d " + db + (q.basename ? " -b" : "") + (q.any_case ? " -i" : "") + " '" +
                                  q.plocate + "'";
        PeerHits peer_found = peer_hits(output_of(quoted_peer), entries_of, seen);
        std::printf("  find %-16s %7ld hits: %9.3f ms in-process, %8.2f ms as a command; plocate %s%-16s %7ld lines "
                    "naming %7ld entries (%s) %8.2f ms; ratio %.2f\n",
                    q.find, hits, in_process * 1e3, command * 1e3, q.any_case ? "-i " : "", q.plocate,
                    peer_found.lines, peer_found.entries, peer_found.entries == hits ? "the same" : "not the same",
                    plocate * 1e3, command / plocate);
        long find_peak = peak_kib(dir, find), plocate_peak = peak_kib(dir, peer);
        std::printf("  find %-16s peak memory %.1f MiB; plocate %.1f MiB; ratio %.2f\n", q.find, mib(find_peak),
                    mib(plocate_peak), static_cast<double>(find_peak) / plocate_peak);
        if (q.walk) {
            double walk = walk_seconds(dir, catalog_path, q);
            std::printf("  find %-16s without the index, in-process: %9.3f ms; ratio of the walk to the index %.2f\n",
                        q.find, walk * 1e3, walk / in_process);
        }
    }
    std::fclose(null);
    close_catalog(catalog);
    // What any dskutil command costs before it reads the catalogue, beside plocate's whole query.
    double start = best_command({DSKUTIL_BINARY, "--help"}, 20, true);
    std::printf("  dskutil --help (starting the program alone): %.2f ms\n", start * 1e3);
}

// Bytes of find's tables per name indexed, beside plocate's database per path.
void bench_bytes(const std::string& dir, const std::string& catalog, const std::string& name, long names) {
    std::string sizes = output_of("sqlite3 " + catalog +
                                  " \"SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'find\\_%' ESCAPE '\\' "
                                  "OR name LIKE 'sqlite_autoindex_find\\_%' ESCAPE '\\'\"");
    double index = std::stod(sizes);
    double plocate = static_cast<double>(std::filesystem::file_size(dir + "/" + name + ".plocate"));
    double file = static_cast<double>(std::filesystem::file_size(catalog));
    std::printf("  bytes per name: find's index %.1f, plocate's database %.1f, ratio %.2f; the whole catalogue %.1f\n",
                index / names, plocate / names, index / plocate, file / names);
}

void bench_dups(const std::string& catalog) {
    double dups = best_command({DSKUTIL_BINARY, "dups", "--catalog=" + catalog}, ROUNDS, true);
    double by_name = best_command({DSKUTIL_BINARY, "dups", "--by=name", "--catalog=" + catalog}, ROUNDS, true);
    double shell = best_command({"sqlite3", catalog,
                                 "SELECT sha256, count(*), sum(size) FROM deep_entries WHERE sha256 IS NOT NULL AND"
                                 " size > 0 AND attributes & 24 = 0 GROUP BY sha256 HAVING count(*) > 1"},
                                ROUNDS, true);
    std::printf("  dups %.3f s (target under 2 s), --by=name %.3f s; sqlite3 grouping the same rows by SHA-256 %.3f s;"
                " ratio %.2f\n", dups, by_name, shell, dups / shell);
}

}  // namespace

// With a folder named, the catalogues and plocate's databases are made there and kept.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string dir = (std::filesystem::temp_directory_path() / "find-bench-XXXXXX").string();
    bool keep = argc > 1;
    if (keep) dir = argv[1];
    if (keep ? !std::filesystem::create_directories(dir) : !mkdtemp(dir.data())) return 2;
    try {
        std::string records = dir + "/records.dbf", deep = dir + "/deep.dbf";
        for (const std::string& c : {records, deep})
            if (run({DSKUTIL_BINARY, "create", c}).exit_code != 0) throw std::runtime_error("dskutil create failed");
        Names names;
        Clock::time_point made = Clock::now();
        make_records(records, names);
        std::printf("root-only disks: %ld records made in %.1f s\n", ENTRIES, seconds_since(made));
        build_index(records);
        plocate_db(dir, "records", names);
        bench_build_memory(dir, records, "records");
        bench_bytes(dir, records, "records", ENTRIES);
        bench_find(dir, records, "records", names,
                   {{"U1234.DAT", "U1234.DAT", true, true},
                    {"??Q_Q*.*", "??Q_Q*", true, true},
                    {"SET*.*", "SET*", true},
                    {"*.EXE", "*.EXE", true},
                    {"*.*", "*", true}});
        names = Names{};
        made = Clock::now();
        make_deep(deep, names);
        std::printf("disks read whole: %u entries made in %.1f s; plocate's database holds their %zu short and long "
                    "paths\n", names.count, seconds_since(made), names.paths.size());
        build_index(deep);
        plocate_db(dir, "deep", names);
        bench_build_memory(dir, deep, "deep");
        bench_bytes(dir, deep, "deep", names.count);
        // Path patterns are of short names, all in capitals, so plocate matches them in one case
        // (its * also crosses a /, so /*/GAMES/*.EXE fits the files of GAMES's subdirectories too).
        bench_find(dir, deep, "deep", names,
                   {{"U1234.DAT", "U1234.DAT", true, true, true},
                    {"??Q_Q*.*", "??Q_Q*", true, true, true},
                    {"*.EXE", "*.EXE", true, false, true},
                    {"\\GAMES\\*.EXE", "/*/GAMES/*.EXE", false},
                    {"GAMES/DOOM/*.*", "/*/GAMES/DOOM/*", false},
                    {"*.*", "*", true, false, true}});
        bench_dups(deep);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "find_bench: %s\n", e.what());
        if (!keep) std::filesystem::remove_all(dir);
        return 1;
    }
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
