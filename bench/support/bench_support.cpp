/*
 * Runs other programs as child processes and measures them, and prepares the files they work on.
 * Each command goes through run, which reports exit code, wall time and peak memory; must turns a
 * non-zero code into an exception for steps that have to succeed. add_seconds builds on both to
 * time one dskutil add into a fresh catalogue.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {

namespace {
constexpr long TMPFS_MAGIC = 0x01021994;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The time covers fork and exec as well as the program itself. The exit code is -1 when a signal
// ended the child.
Child run(const std::vector<std::string>& args, const char* out) {
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), e = open("/dev/null", O_WRONLY);
        dup2(o, 1);
        dup2(e, 2);
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit leaves the stdio buffers inherited from the parent
        // unflushed, so their text is not written twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds_since(start), usage.ru_maxrss};
}

void must(const std::vector<std::string>& args) {
    if (run(args).exit_code != 0)
        throw std::runtime_error("failed: " + args[0] + " " + (args.size() > 1 ? args[1] : ""));
}

void write_file(const std::string& path, size_t size, unsigned seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // fputc keeps the low 8 bits, so equal seeds give equal bytes: seed 0 starts 0, 4 (40503 >>
    // 13), 9.
    for (size_t i = 0; i < size; ++i) std::fputc(static_cast<int>((seed * 2654435761u + i * 40503u) >> 13), f);
    std::fclose(f);
}

void touch(const std::string& path) {
    FILE* mark = std::fopen(path.c_str(), "w");
    if (mark) std::fclose(mark);
}

bool on_tmpfs(const std::string& path) {
    struct statfs info;
    // A failed statfs counts as not tmpfs, so disk_backed_folder then keeps the place it was
    // given.
    return statfs(path.c_str(), &info) == 0 && static_cast<long>(info.f_type) == TMPFS_MAGIC;
}

std::string disk_backed_folder(const std::string& place) {
    if (!on_tmpfs(place)) return place;
    std::string here = std::filesystem::current_path().string();
    if (on_tmpfs(here)) throw std::runtime_error("no disk-backed folder for the catalogue; name one");
    return here;
}

void remove_catalog(const std::string& catalog) {
    // Removing a file that does not exist is no error, so this also works before the first create.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(catalog + suffix);
}

double add_seconds(const std::string& dskutil, const std::string& catalog, const std::vector<std::string>& images,
                   const char* option) {
    remove_catalog(catalog);
    must({dskutil, "create", catalog});
    std::vector<std::string> args = {dskutil, "add", "--catalog=" + catalog};
    if (option) args.push_back(option);
    args.insert(args.end(), images.begin(), images.end());
    // Started after the create, so only the add is timed, with all images in one process.
    Clock::time_point start = Clock::now();
    if (run(args).exit_code != 0) throw std::runtime_error("dskutil add failed");
    double seconds = seconds_since(start);
    remove_catalog(catalog);
    return seconds;
}

}  // namespace bench
