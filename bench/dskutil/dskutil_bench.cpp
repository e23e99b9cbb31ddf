// dskutil's figures. add: 1,000 generated 1.44 MB images (sparse files), images per second and the
// time against mdir -a listing the same images in the same run. find: one exact name and *.EXE on a
// 1,000,000-entry catalogue, per query in-process (the database time) and as a whole command.
// export: 1,000,000 entries as CSV and as JSON, entries per second and peak memory, beside the
// peak memory of a catalogue a tenth of the size. Each command's best of a few rounds.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalog.h"
#include "find.h"
#include "platform/engine/record_engine.h"
#include "store/catalog_record.h"

namespace {

using namespace bench;

constexpr int IMAGES = 1000;
constexpr int IMAGE_KIB = 1440;
constexpr int ROUNDS = 3;
constexpr long CATALOG_ENTRIES = 1000000;
constexpr int ENTRIES_PER_DISK = 100;
const char* const EXTENSIONS[] = {"EXE", "COM", "TXT", "DAT", "DOC", "BAT", "SYS", ""};

void must(const std::string& command) {
    int status = std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + command);
}

// A copy of `from` that writes only its non-zero blocks, as sparse as the original.
void sparse_copy(const std::string& bytes, const std::string& to) {
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + to);
    const size_t block = 4096;
    static const std::string zero(block, '\0');
    for (size_t at = 0; at < bytes.size(); at += block) {
        size_t n = std::min(block, bytes.size() - at);
        if (bytes.compare(at, n, zero, 0, n) != 0 && pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) < 0)
            throw std::runtime_error("cannot write " + to);
    }
    if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) throw std::runtime_error("cannot size " + to);
    close(fd);
}

std::string read_file(const std::string& path) {
    std::string bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

// IMAGES floppies, each with the same 40 files and two subdirectories and a label of its own.
std::vector<std::string> make_images(const std::string& dir) {
    std::string files = dir + "/files", model = dir + "/model.img";
    std::filesystem::create_directories(files);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/FILE%02d.%s", i, EXTENSIONS[i % 7]);
        FILE* f = std::fopen((files + name).c_str(), "wb");
        for (int b = 0; b < 100 * i; ++b) std::fputc('x', f);
        std::fclose(f);
    }
    must("mkfs.fat -F 12 -C " + model + " " + std::to_string(IMAGE_KIB));
    must("cd " + files + " && mcopy -i " + model + " * ::");
    must("mmd -i " + model + " ::GAMES ::WORK");
    std::string bytes = read_file(model);
    std::vector<std::string> images;
    for (int i = 0; i < IMAGES; ++i) {
        char name[32], label[16];
        std::snprintf(name, sizeof name, "/disk%04d.img", i);
        std::snprintf(label, sizeof label, "DISK%04d", i);
        images.push_back(dir + name);
        sparse_copy(bytes, images.back());
        must("mlabel -i " + images.back() + " ::" + label);
    }
    return images;
}

// Seconds of one dskutil add of every image into a new catalogue at `catalog`.
double add_seconds(const std::string& catalog, const std::vector<std::string>& images) {
    remove_catalog(catalog);
    if (pc::engine_create(catalog.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create");
    std::vector<std::string> args = {DSKUTIL_BINARY, "add", "--catalog=" + catalog};
    args.insert(args.end(), images.begin(), images.end());
    Child c = run(args);
    if (c.exit_code != 0) throw std::runtime_error("dskutil add failed");
    remove_catalog(catalog);
    return c.seconds;
}

// The catalogue beside the images, and (when there is one) in a memory file system, where a
// commit's flush to the disk costs nothing: the difference is the flush of one commit per disk.
void bench_add(const std::string& dir) {
    Clock::time_point made = Clock::now();
    std::vector<std::string> images = make_images(dir);
    std::printf("add: %d images of %d KiB made in %.1f s (sparse)\n", IMAGES, IMAGE_KIB, seconds_since(made));
    std::vector<std::pair<std::string, std::string>> places = {{"beside the images", dir + "/add.dbf"}};
    std::string memory = "/dev/shm/dskutil-bench-" + std::to_string(getpid()) + ".dbf";
    if (access("/dev/shm", W_OK) == 0) places.push_back({"in /dev/shm", memory});
    std::vector<double> add(places.size(), 1e9);
    double mdir = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t p = 0; p < places.size(); ++p) add[p] = std::min(add[p], add_seconds(places[p].second, images));
        Clock::time_point start = Clock::now();
        for (const std::string& image : images)
            if (run({"mdir", "-a", "-i", image, "::"}).exit_code != 0) throw std::runtime_error("mdir failed");
        mdir = std::min(mdir, seconds_since(start));
    }
    std::printf("add: mdir -a over the same images, one process each: %.3f s\n", mdir);
    for (size_t p = 0; p < places.size(); ++p)
        std::printf("add: catalogue %-17s %d images in %.3f s, %5.0f images/s, ratio to mdir -a %.2f\n",
                    places[p].first.c_str(), IMAGES, add[p], IMAGES / add[p], add[p] / mdir);
}

// A catalogue of `entries` records, ENTRIES_PER_DISK a disk; entry i is named N<i>, extensions in turn.
void make_catalog(const std::string& path, long entries) {
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create");
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    std::string key_path = path;
    uint16_t length = 0;
    if (pc::engine_call(OP_OPEN, position, owner, &length, key_path.data(), -1) != 0)
        throw std::runtime_error("cannot open " + path);
    pc::engine_call(OP_BEGIN_TRANSACTION, position, nullptr, &length, nullptr, 0);
    for (long i = 0; i < entries; ++i) {
        CatalogRecord r{};
        char text[24];
        std::snprintf(text, sizeof text, "N%07ld%-3s", i, EXTENSIONS[i % 8]);
        std::memcpy(r.bytes + FIELD_NAME, text, 11);
        std::snprintf(text, sizeof text, "DISK%05ld   ", i / ENTRIES_PER_DISK);
        std::memcpy(r.bytes + FIELD_LABEL, text, 11);
        r.bytes[FIELD_ATTRIBUTE] = 0x20;
        uint16_t date = (11 << 9) | (3 << 5) | 4, time = (13 << 11) | (5 << 5) | 4;
        uint32_t size = static_cast<uint32_t>(i * 37 % 100000);
        std::memcpy(r.bytes + FIELD_DATE, &date, 2);
        std::memcpy(r.bytes + FIELD_TIME, &time, 2);
        std::memcpy(r.bytes + FIELD_SIZE, &size, 4);
        char key[256];
        length = CATALOG_RECORD_SIZE;
        if (pc::engine_call(OP_INSERT, position, r.bytes, &length, key, KEY_LABEL) != 0)
            throw std::runtime_error("insert failed");
    }
    pc::engine_call(OP_END_TRANSACTION, position, nullptr, &length, nullptr, 0);
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
}

// The same query as dskutil find, in-process on an open catalogue: seconds per query and matches.
double query_seconds(Catalog& catalog, const char* text, int repeats, long* matches) {
    uint8_t pattern[PATTERN_LENGTH];
    if (!parse_find_pattern(text, pattern)) throw std::runtime_error("bad pattern");
    FindRequest request{{pattern}, nullptr};
    FILE* out = std::fopen("/dev/null", "w");
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        Clock::time_point start = Clock::now();
        *matches = find_entries(catalog.position_block, request, out);
        best = std::min(best, seconds_since(start));
    }
    std::fclose(out);
    return best;
}

void bench_find(const std::string& catalog_path) {
    Catalog catalog;
    if (!open_catalog("bench", catalog_path.c_str(), CatalogUse::write, catalog)) throw std::runtime_error("cannot open the catalogue");
    const char* exact = "N0123457.COM";
    for (const char* text : {exact, "*.EXE"}) {
        long matches = 0;
        double in_process = query_seconds(catalog, text, text == exact ? 2000 : 5, &matches);
        double command = 1e9;
        for (int i = 0; i < (text == exact ? 20 : ROUNDS); ++i) {
            Child c = run({DSKUTIL_BINARY, "find", "--catalog=" + catalog_path, text});
            if (c.exit_code != 0) throw std::runtime_error("dskutil find failed");
            command = std::min(command, c.seconds);
        }
        std::printf("find %-13s %7ld matches: %10.3f ms a query in-process (database and lines), %8.3f ms as a command\n",
                    text, matches, in_process * 1e3, command * 1e3);
    }
    close_catalog(catalog);
}

void bench_export(const std::string& dir, const std::string& catalog, long entries) {
    for (const char* format : {"csv", "json"}) {
        std::vector<std::string> args = {DSKUTIL_BINARY, "export", std::string("--format=") + format,
                                         "--catalog=" + catalog};
        // Timed into /dev/null; once more into a file for the size of the output.
        Child best{0, 1e9, 0};
        for (int round = 0; round < ROUNDS; ++round) {
            Child c = run(args);
            if (c.exit_code != 0) throw std::runtime_error("dskutil export failed");
            best.seconds = std::min(best.seconds, c.seconds);
            best.peak_kib = std::max(best.peak_kib, c.peak_kib);
        }
        std::string out = dir + "/export." + format;
        if (run(args, out.c_str()).exit_code != 0) throw std::runtime_error("dskutil export failed");
        double megabytes = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
        std::filesystem::remove(out);
        std::printf("export %-4s %8ld entries: %.3f s, %9.0f entries/s, %6.1f MB/s (%.1f MB), peak memory %ld KiB\n",
                    format, entries, best.seconds, entries / best.seconds, megabytes / best.seconds, megabytes,
                    best.peak_kib);
    }
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "dskutil-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 2;
    try {
        bench_add(dir);
        std::string small = dir + "/small.dbf", big = dir + "/big.dbf";
        make_catalog(small, CATALOG_ENTRIES / 10);
        Clock::time_point made = Clock::now();
        make_catalog(big, CATALOG_ENTRIES);
        std::printf("catalogue of %ld entries made in %.1f s\n", CATALOG_ENTRIES, seconds_since(made));
        bench_find(big);
        bench_export(dir, small, CATALOG_ENTRIES / 10);
        bench_export(dir, big, CATALOG_ENTRIES);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dskutil_bench: %s\n", e.what());
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
