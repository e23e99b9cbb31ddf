/*
 * Settles the start-up settings in layers: the current drive gives the defaults, DSKLOG may prefix
 * the catalogue's file name, and the switches are then applied from left to right, so a later one
 * overrides an earlier one. Each path passes one length check, which stores it whole or marks it
 * as rejected.
 */
#include "app/startup_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/services.h"

namespace {

constexpr const char* CATALOG_FILE_NAME = "dsklog.dbf";

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Puts `prefix` + `name` into the path, or marks it as too long (never cut to another file).
void set_catalog_path(StartupConfig& config, const char* prefix, const char* name) {
    size_t length = std::strlen(prefix) + std::strlen(name);
    // 79 characters still fit beside the terminator, 80 do not. A later path that fits clears the
    // mark again.
    config.catalog_path_too_long = length >= CATALOG_PATH_SIZE;
    if (config.catalog_path_too_long) {
        std::snprintf(config.rejected_path, sizeof config.rejected_path, "%s%s", prefix, name);
        config.catalog_path[0] = '\0';
    } else {
        std::snprintf(config.catalog_path, sizeof config.catalog_path, "%s%s", prefix, name);
    }
}

void apply_switch(StartupConfig& config, const char* word) {
    switch (fold(word[1])) {
    case 's': {
        // "-sB" gives 1. A bare "-s" gives a negative number and "-se" gives 4, so both fall back
        // to drive 0.
        int drive = fold(word[2]) - 'a';
        config.source_drive = static_cast<int16_t>(drive > 3 || drive < 0 ? 0 : drive);
        break;
    }
    case 'c':
        // "-cb:x.dbf" sets drive 1 and path "x.dbf", "-cb:" only the drive, "-cx.dbf" only the
        // path.
        if (word[2] != '\0' && word[3] == ':') {
            config.catalog_drive = static_cast<int16_t>(fold(word[2]) - 'a');
            if (word[4] != '\0') set_catalog_path(config, "", word + 4);
        } else if (word[2] != '\0') {
            set_catalog_path(config, "", word + 2);
        }
        break;
    default: break;
    }
}

}  // namespace

StartupConfig load_startup_config(int argc, char** argv) {
    StartupConfig config{};
    config.catalog_drive = current_drive();
    config.source_drive = config.catalog_drive == 0 ? 1 : 0;
    const char* prefix = std::getenv("DSKLOG");
    set_catalog_path(config, prefix ? prefix : "", CATALOG_FILE_NAME);
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') apply_switch(config, argv[i]);
    return config;
}
