// How the engine connects to a file it opens. The file is first looked at through a read-only
// connection, which never recovers, checkpoints or removes another program's write-ahead log;
// only a file of ours gets the connection that stays, read-write when the file can be written.
#pragma once
#include <sqlite3.h>

#include "platform/engine/record_engine.h"

namespace pc {

struct Connection {
    sqlite3* db;
    bool read_only;
    int format;  // of the records table: FORMAT_STORED_KEYS or FORMAT_COMPUTED_KEYS
};

// Connects to the SQLite file at `path` and reads its layout: 0, or the status of the failed
// open (30 not ours, 18 the disk is full, 46 read-only and unreadable without writing, 85, 2),
// with nothing left open and no -wal or -shm file of this open left beside a file on a full disk.
uint16_t connect_engine_file(const char* path, Connection& connection, FileLayout& layout);

// SQLite's process-wide settings, made once before the engine's first connection: SQLite keeps no
// memory statistics. Each Insert's step allocates and frees a dozen small buffers, and counting them
// takes a global mutex per allocation; the engine never asks for the figures. (When something in the
// process started SQLite earlier, its settings stay.)
void configure_sqlite();

// The busy wait of a connection, in milliseconds: the bound, or none.
int busy_wait_ms(bool wait);

}  // namespace pc
