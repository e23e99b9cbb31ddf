// The engine's table of open files: one SQLite connection per open, its cached statements and
// the walk in progress. A position block names its file by slot and check value.
#pragma once
#include <sqlite3.h>

#include <cstdint>

#include "platform/engine/record_engine.h"
#include "platform/engine/record_engine_position.h"

namespace pc {

constexpr int MAX_OPEN_FILES = 32;

// What the walk's statement has cost so far, for record_engine_walk_sort.
struct WalkWatch {
    int64_t steps;           // Get Nexts that stepped it on
    int64_t window;          // steps between judgements; 0 until the first is due
    int64_t judged_at;       // steps at the last judgement
    int64_t next_judgement;  // steps at the next
};

struct EngineFile {
    uint32_t check;  // 0 while the slot is free
    sqlite3* db;
    bool read_only;  // opened read-only: the file cannot be written
    int format;      // of the records table; a file of the first format is upgraded at its first write
    bool upgraded;   // in the write transaction under way, which may yet roll back
    int64_t changes_checkpointed;  // the connection's count of changed rows at its last checkpoint
    FileLayout layout;
    int key_lengths[MAX_KEY_PATHS];
    sqlite3_stmt* read_next_id;
    sqlite3_stmt* insert;
    sqlite3_stmt* remove;
    sqlite3_stmt* begin;
    sqlite3_stmt* commit;
    sqlite3_stmt* rollback;
    sqlite3_stmt* equal_after[MAX_KEY_PATHS];
    sqlite3_stmt* greater[MAX_KEY_PATHS];
    sqlite3_stmt* sorted_after[MAX_KEY_PATHS];
    // The walk in progress: equal_after[walk_key], greater[walk_key] or, for the rest of a long
    // walk, sorted_after[walk_key]; last stepped onto record walk_id; null when no statement is
    // live. Stepping it on is Get Next as long as nothing was written meanwhile. It reads the file
    // as it was when it started.
    sqlite3_stmt* walk;
    int16_t walk_key;
    int64_t walk_id;
    WalkWatch watch;
    // Inside a transaction no other process writes: after its first Insert the next id is known
    // here (0 when it must be read from the file).
    int64_t next_id;
};

// Opens the file at `path` (it must exist and be one of ours; nothing in it is changed) into a
// free slot of the table, and makes `position` name it with no record established.
uint16_t open_engine_file(const char* path, Position& position);
// The open file that `position` names, or nullptr for a block that is not open (or stale).
EngineFile* engine_file(const Position& position);
// Rolls back a transaction left open, finalizes every statement, closes and frees the slot.
void close_engine_file(EngineFile& file);
// In a write transaction of this open, before it writes: a file of the first format is upgraded
// to the current one, and the statements follow. SQLITE_OK, or the failure, after which the
// caller rolls back.
int bring_format_up_to_date(EngineFile& file);
// After a write transaction ended, committed or rolled back: the statements follow the format the
// file has now (an upgrade rolled back leaves the first one).
void settle_format(EngineFile& file);
// Resets the walk's statement, so that it holds no read snapshot any more.
void end_walk(EngineFile& file);
// The same for every open file, and a checkpoint of what each wrote since the last one.
void end_every_walk();

}  // namespace pc
