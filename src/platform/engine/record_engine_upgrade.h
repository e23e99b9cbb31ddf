// Bringing a file of the first format (key copies stored beside each record) up to the current
// one, in one write transaction of its own: the records table is built anew under a new name with
// the same ids and records, the old one dropped and the new one renamed; then its key indexes and
// the engine's trigger are made again, and so is every other index and trigger on the records (a
// tool's own), whose SQL is read from sqlite_schema first because SQLite drops them with the
// table. A file whose records table or indexes are damaged is not upgraded. Any failure rolls all
// of it back: the file stays as it was.
#pragma once
#include <sqlite3.h>

#include "platform/engine/record_engine.h"

namespace pc {

// Takes the write lock (BEGIN IMMEDIATE, under the connection's busy wait), upgrades the file if
// it is still in the first format (another process may have done it meanwhile) and commits.
// SQLITE_OK, and `format` is then FORMAT_COMPUTED_KEYS; otherwise nothing changed.
int upgrade_file_format(sqlite3* db, const FileLayout& layout, int& format);

}  // namespace pc
