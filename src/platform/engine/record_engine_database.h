// The SQLite connection behind an open file, for a tool that keeps tables of its own in the same
// file and writes them inside the engine's transactions (so they commit and roll back together
// with the records). The engine itself never reads such tables.
#pragma once
#include <sqlite3.h>

#include <cstdint>

namespace pc {

// The connection of the file that `position_block` names; nullptr when it names no open file.
sqlite3* engine_database(const uint8_t* position_block);

}  // namespace pc
