// Bringing a file of the first format (key copies stored beside each record) up to the current
// one, inside the caller's write transaction: the records table is built anew under a new name
// with the same ids and records, the old one dropped and the new one renamed; then its key indexes
// and the engine's trigger are made again, and so is every other index and trigger on the records
// (a tool's own), whose SQL is read from sqlite_schema first because SQLite drops them with the
// table. A file whose records table or indexes are damaged is not upgraded. The caller's commit
// keeps the upgrade and its rollback undoes it with everything else: the file is as it was.
#pragma once
#include <sqlite3.h>

#include "platform/engine/record_engine.h"

namespace pc {

// The format engine_meta gives the records table (FORMAT_STORED_KEYS or FORMAT_COMPUTED_KEYS), as
// this connection sees the file now.
int stored_format(sqlite3* db, int& format);

// Upgrades the file if it is still in the first format (another process may have done it
// meanwhile): SQLITE_OK, and `format` is then FORMAT_COMPUTED_KEYS; otherwise the failure, after
// which the caller rolls back.
int upgrade_file_format(sqlite3* db, const FileLayout& layout, int& format);

}  // namespace pc
