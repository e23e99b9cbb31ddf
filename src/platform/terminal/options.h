// The platform's own command-line words, those that begin with "--": --drive=X:PATH (X one of A,
// B, D; a later word for the same letter replaces the earlier), --mono, --help, --version. The
// program's own switches (one dash) and other words are left alone.
#pragma once
#include <string>

#include "platform/pc/machine.h"

namespace pc::term {

struct PlatformOptions {
    MachineConfig config;  // drives, and monochrome when --mono was given
    bool help = false;
    bool version = false;
    std::string error;     // one line, without the program's name; empty when every word was good
};

PlatformOptions parse_platform_options(int argc, char** argv);

}  // namespace pc::term
