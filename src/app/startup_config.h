// The start-up configuration: current drive, DSKLOG and the -c and -s switches.
#pragma once
#include <cstdint>

constexpr int CATALOG_PATH_SIZE = 80;  // 79 characters and the terminator
constexpr int REJECTED_PATH_SIZE = 500;

struct StartupConfig {
    char catalog_path[CATALOG_PATH_SIZE];
    int16_t catalog_drive;
    int16_t source_drive;
    // Set when DSKLOG or -c would make a path longer than 79 characters; the path is then kept
    // here (cut to this buffer) for the message, and catalog_path must not be used.
    bool catalog_path_too_long;
    char rejected_path[REJECTED_PATH_SIZE];
};

// Reads the configuration; never fails.
StartupConfig load_startup_config(int argc, char** argv);
