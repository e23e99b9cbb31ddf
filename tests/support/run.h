// Runs a program as a child process: its words, working directory and environment; what it
// wrote and its exit code (128 + the signal when a signal ended it). Several runs can be started
// together and collected afterwards.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string directory;  // working directory; empty: the test's own
    // Variables set, or unset (nullopt), in the child.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
    bool stderr_terminal = false;  // standard error on a pseudo-terminal rather than a file
    std::string stdout_path = {};  // standard output into this file (such as /dev/full); empty: collected
    unsigned alarm_seconds = 0;    // a run that hangs is ended by SIGALRM after this long; 0: never
};

struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

RunResult run_program(const Command& command);
// The common case: `program` with `args`, nothing else changed.
RunResult run_program(const std::string& program, const std::vector<std::string>& args);

// A run going on in the background; its output files are in the scratch folder it was given.
struct StartedRun {
    pid_t pid;
    std::string out_path, err_path;
    bool out_kept;  // out_path is the command's stdout_path: not read back
};
StartedRun start_program(const Command& command, const TempDir& scratch, const std::string& name);
RunResult finish_program(const StartedRun& run);

// In a child: replaces the process with `program` and `args` (exit status 127 when it cannot).
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args);
