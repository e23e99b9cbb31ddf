/*
 * Runs shell command lines for the fixtures and collects what they print. The work is done in
 * shell, which sets up the mtools environment before its first command; shell_status keeps only
 * the exit status, and must turns a nonzero one into a test failure but still returns the output.
 */
#include "shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "files.h"

namespace {
// The settings every mtools call of the tests wants, set once in the environment they inherit.
void set_mtools_environment() {
    // A static initialiser runs once per process, at the first call.
    static const bool done = [] {
        // Written aside and renamed, so that a test starting meanwhile never reads half a file.
        std::string rc = (std::filesystem::temp_directory_path() / "dsklog-test-mtoolsrc").string();
        // The process id keeps test programs running side by side from writing the same file.
        std::string aside = rc + "." + std::to_string(::getpid());
        write_file(aside, "MTOOLS_SKIP_CHECK=1\nDEFAULT_CODEPAGE=437\n");
        std::filesystem::rename(aside, rc);
        ::setenv("MTOOLSRC", rc.c_str(), 1);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        return true;
    }();
    (void)done;
}
}  // namespace

// A quote inside the text closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text still gives a word, ''.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string shell(const std::string& command, int* status) {
    set_mtools_environment();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int raw = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1.
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

int shell_status(const std::string& command) {
    int status = 0;
    shell(command + " >/dev/null 2>&1", &status);
    return status;
}

std::string must(const std::string& command) {
    int status = 0;
    // In a line such as "a && b" the redirection covers only the last command.
    std::string output = shell(command + " 2>&1", &status);
    if (status != 0) ADD_FAILURE() << "fixture command failed: " << command << "\n" << output;
    return output;
}
