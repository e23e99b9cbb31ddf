// A program on a pseudo-terminal of 80 x 25, for the benchmarks that drive the real binary: keys
// written as fast as it takes them, its output read as it comes (so that it never blocks on a full
// terminal), counted and, when asked, kept.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    // Written back, as the terminal's answer, for each request of the cursor's place (CSI 6 n) in
    // the output; empty: no answer, as from a terminal that has none.
    std::string cursor_report;
    std::string tail;  // the end of the output so far, where a request may begin
};

// Starts `argv` in `directory` with the environment `environment` (NAME=VALUE, nothing else).
PtyChild pty_start(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment);

// Writes `input` while reading the output; then reads until some output has come and been
// followed by `quiet_ms` of quiet (or the child has closed the terminal). Returns the bytes read;
// `kept` gets them. Keys typed before a program has set its terminal up may be lost: wait for its
// first screen with an empty `input`.
size_t pty_exchange(PtyChild& child, const std::string& input, int quiet_ms, std::string* kept = nullptr);

// Writes `input` while reading the output, until the child ends. Returns the bytes read.
size_t pty_until_exit(PtyChild& child, const std::string& input);

// Waits for the child; its exit status (-1 when it did not exit normally). `cpu_seconds`, when
// given, gets the processor time it used (user and system, its threads together).
int pty_wait(PtyChild& child, double* cpu_seconds = nullptr);

}  // namespace bench
