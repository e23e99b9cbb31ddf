// Runs the real dskutil binary: its words, the DSKLOG it sees, its working directory; what it wrote
// and its exit code. Several runs can be started together and collected afterwards.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "disk_fixture.h"

struct RunSetup {
    std::vector<std::string> args;
    std::string directory;      // working directory; empty: the test's own
    const char* dsklog = nullptr;  // DSKLOG's value; nullptr: unset
    bool stderr_terminal = false;  // standard error on a pseudo-terminal rather than a file
    std::string stdout_path = {};  // standard output into this file (such as /dev/full); empty: a scratch file
    unsigned alarm_seconds = 0;    // a run that hangs is ended by SIGALRM after this long; 0: never
    const char* busy_wait = nullptr;  // DSKLOG_BUSY_WAIT's value; nullptr: unset
};

struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

RunResult run_dskutil(const RunSetup& setup);

// A run going on in the background.
struct StartedRun {
    pid_t pid;
    std::string out_path, err_path;
    bool out_kept;  // out_path is the setup's stdout_path: not read back
};
StartedRun start_dskutil(const RunSetup& setup, const TempDir& scratch, const std::string& name);
RunResult finish_dskutil(const StartedRun& run);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// The lines that contain `piece`.
std::vector<std::string> lines_with(const std::string& text, const std::string& piece);
// The whole file, bytes as they are.
std::string file_bytes(const std::string& path);
// A word for the shell, quoted.
std::string shell_word(const std::string& text);
