// F1 on big root directories: entries catalogued per second, against mtools listing the same
// image (mdir -a) in the same run. Prints one line per image and the ratio of the two times.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "disk/disk_commands.h"
#include "dos/handlers.h"
#include "platform/headless.h"
#include "platform/record_engine.h"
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
        char name[16];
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

// Records in the catalogue, counted with the engine.
int catalogued(const std::string& catalog) {
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string path = catalog;
    pc::engine_call(OP_OPEN, position, owner, &length, path.data(), -1);
    CatalogRecord record;
    char key[256];
    int count = 0;
    length = CATALOG_RECORD_SIZE;
    for (uint16_t status = pc::engine_call(OP_GET_FIRST, position, record.bytes, &length, key, KEY_LABEL); status == 0;
         status = pc::engine_call(OP_GET_NEXT, position, record.bytes, &length, key, KEY_LABEL)) {
        ++count;
        length = CATALOG_RECORD_SIZE;
    }
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
    return count;
}

double f1_seconds(const std::string& dir, const std::string& image, int expected) {
    std::string catalog = dir + "/dsklog.dbf", timing = dir + "/seconds";
    std::filesystem::remove(catalog);
    if (pc::engine_create(catalog.c_str(), catalog_file_spec()) != 0) throw std::runtime_error("engine_create failed");
    pc::HeadlessSetup setup;
    setup.args = {catalog, timing};
    setup.config.drives = {{'A', image}};
    pc::HeadlessResult result = pc::run_headless(setup, timed_add_disk);
    if (!result.error.empty() || result.exit_code != 0) throw std::runtime_error("F1 failed: " + result.error);
    if (catalogued(catalog) != expected) throw std::runtime_error("F1 did not record every entry");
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

void measure(const std::string& dir, const char* what, const std::string& format, int kib, int files) {
    std::string image = dir + "/bench.img";
    make_image(dir, image, format, kib, files);
    double f1 = 1e9, mdir = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        f1 = std::min(f1, f1_seconds(dir, image, files));
        mdir = std::min(mdir, mdir_seconds(image));
    }
    std::printf("%-32s %6d entries  F1 %8.3f s  %9.0f entries/s  mdir -a %7.3f s  ratio %5.2f\n", what, files, f1,
                files / f1, mdir, f1 / mdir);
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dsklog-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    int code = 0;
    try {
        std::printf("best of %d rounds; F1 = add_disk alone, mdir = the whole mdir process\n", ROUNDS);
        measure(pattern, "FAT16, full root of 512", "-F 16 -r 512", 16384, 511);
        measure(pattern, "FAT32, 20,000 in the root", "-F 32", 65536, 20000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "disk_bench: %s\n", e.what());
        code = 1;
    }
    std::filesystem::remove_all(pattern);
    return code;
}
