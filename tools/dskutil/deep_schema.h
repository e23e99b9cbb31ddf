// The deep catalogue's tables in the catalogue file: their SQL (kept here alone), the check of
// their version, and the upgrade that adds them to a catalogue made before them.
#pragma once
#include <sqlite3.h>

#include <string>

// The layout of the deep tables this dskutil reads and writes; it reads every earlier one too.
// Version 2 added find's index (its tables and the triggers that note changed labels).
constexpr int DEEP_SCHEMA_VERSION = 2;
constexpr int FIND_INDEX_SCHEMA_VERSION = 2;

enum class DeepSchema {
    missing,  // a catalogue made before the deep tables: every disk is root only
    current,  // DEEP_SCHEMA_VERSION or an earlier one, which holds a part of its tables
    newer,    // made by a later dskutil: neither read nor written here
    damaged,  // the version cannot be read
};

// What the file holds; never writes. `version` receives the version found (0 when none).
DeepSchema deep_schema_state(sqlite3* db, int& version, std::string& error);

// Inside the caller's write transaction: makes the tables, their indexes and the triggers when the
// file has none yet, or those of the later versions on tables of an earlier one. False, with a reason, when the file holds a version other than this one's or
// a statement failed (the caller rolls back, which leaves the file as it was).
bool upgrade_deep_schema(sqlite3* db, std::string& error);
