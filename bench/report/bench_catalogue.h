// The catalogue the listing benchmarks run on: entry i of N made the same way every time (names
// spread so that name order is not insertion order, one label per ENTRIES_PER_LABEL entries),
// written through the engine in one transaction; and a measured run in a child process.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "store/catalog_record.h"

namespace bench {

constexpr int ENTRIES_PER_LABEL = 100;

struct Row {
    char name[9], extension[4], label[12];
    uint8_t attribute;
    uint16_t date, time;
    uint32_t size;
};

Row row_of(uint32_t i);
CatalogRecord record_of(const Row& row);
[[noreturn]] void fail(const std::string& what);
// Entries 0 to `entries` - 1 in a new catalogue file at `path`.
void create_catalog(const std::filesystem::path& path, uint32_t entries);

struct Measure {
    double seconds;
    long peak_kib;  // the largest resident set of the child and of the processes it waited for
};

// Runs `work` in a child process; its exit code must be 0.
template <typename Work> Measure measure(Work work) {
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) fail("fork failed");
    if (child == 0) _exit(work());
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) fail("wait failed");
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measured run failed");
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

double mib(long kib);

}  // namespace bench
