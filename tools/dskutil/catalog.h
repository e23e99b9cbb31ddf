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

// What a command does with the catalogue: one that writes learns at the open that it cannot.
enum class CatalogUse { read, write };

// Opens the file named by `path_option` (nullptr: dsklog's own) into `catalog`; false, after one
// line on stderr saying why, when it is missing, not a catalogue or cannot be opened (for `write`:
// or is read-only).
bool open_catalog(const char* command, const char* path_option, CatalogUse use, Catalog& catalog);
void close_catalog(Catalog& catalog);

// Begin Transaction at once; while another program writes the catalogue, again after a line on
// stderr, waiting up to the record manager's bound. Its status (STATUS_BUSY: still busy).
uint16_t begin_catalog_writing(const char* command, uint8_t* position_block);
