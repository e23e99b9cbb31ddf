// Runs the real dskutil binary (through test_support's run.h): its words, the DSKLOG it sees, its
// working directory; what it wrote and its exit code. Several runs can be started together and
// collected afterwards.
#pragma once
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "run.h"

struct RunSetup {
    std::vector<std::string> args;
    std::string directory;      // working directory; empty: the test's own
    const char* dsklog = nullptr;  // DSKLOG's value; nullptr: unset
    bool stderr_terminal = false;  // standard error on a pseudo-terminal rather than a file
    std::string stdout_path = {};  // standard output into this file (such as /dev/full); empty: a scratch file
    unsigned alarm_seconds = 0;    // a run that hangs is ended by SIGALRM after this long; 0: never
    const char* busy_wait = nullptr;  // DSKLOG_BUSY_WAIT's value; nullptr: unset
};

RunResult run_dskutil(const RunSetup& setup);
StartedRun start_dskutil(const RunSetup& setup, const TempDir& scratch, const std::string& name);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// The lines that contain `piece`.
std::vector<std::string> lines_with(const std::string& text, const std::string& piece);
