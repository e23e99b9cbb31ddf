// Starting a program on the substitute PC in the real terminal: the platform's own options
// (--drive=X:PATH, --mono, --help, --version), the terminal front end, the run, and the exit.
#pragma once
#include "platform/pc/runner.h"

namespace pc {

struct ProgramInfo {
    const char* name;     // "dsklog"
    const char* version;  // printed by --version
    const char* usage;    // printed by --help
};

// Returns the process's exit code.
int run_program(int argc, char** argv, const ProgramInfo& info, ProgramEntry entry);

}  // namespace pc
