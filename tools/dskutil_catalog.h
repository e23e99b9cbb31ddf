// The catalogue that every command but create works on: the file that dsklog opens (dsklog.dbf
// under the DSKLOG prefix) unless --catalog=PATH names another. The substitute PC is booted for
// its record manager, which keeps the file; opening never creates anything.
#pragma once
#include <cstdint>
#include <string>

#include "store/record_manager.h"

// A catalogue that cannot be opened ends the command with this code, as wrong usage does.
constexpr int EXIT_NO_CATALOG = 2;

struct Catalog {
    uint8_t position_block[POSITION_BLOCK_SIZE] = {};
    std::string path;
};

// Opens the file named by `path_option` (nullptr: dsklog's own) into `catalog`; false, after one
// line on stderr saying why, when it is missing, not a catalogue or cannot be opened.
bool open_catalog(const char* command, const char* path_option, Catalog& catalog);
void close_catalog(Catalog& catalog);
