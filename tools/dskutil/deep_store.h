// The deep catalogue: tables of its own in the catalogue file, beside the records dsklog reads
// and writes. A catalogue made before them is upgraded in place, in one transaction, the first
// time dskutil writes it (never on a read); dsklog never reads them, and a trigger in the file
// drops a disk's deep data when its last record goes, whoever deletes it.
#pragma once
#include <cstdint>
#include <string>

#include "deep_disk.h"
#include "sql_statement.h"

// Inside the caller's transaction (Begin Transaction already done on `position_block`): makes
// the deep tables if the file has none yet, then replaces what they hold of disk.label with
// `disk`. False, with a reason, when the file could not take it (the caller aborts).
bool store_deep_disk(uint8_t* position_block, const DeepDisk& disk, std::string& error);

// What the store keeps from one disk to the next of one transaction (a run of add stores many):
// its statements, prepared once, and whether the tables are known to be up to date. Forgotten
// at the transaction's end and after a rollback, which may have undone the upgrade.
// A disk's entries go in ENTRY_ROWS to a statement (fewer statements, each with its own
// statement journal and trigger set-up); insert_entries[n - 1] inserts n rows.
constexpr size_t ENTRY_ROWS = 16;
struct DeepStatements {
    sqlite3* db = nullptr;
    SqlStatement disk_row, remove_entries;
    SqlStatement insert_entries[ENTRY_ROWS];
    bool upgraded = false;
};
bool store_deep_disk(uint8_t* position_block, DeepStatements& kept, const DeepDisk& disk, std::string& error);
void forget_deep_statements(DeepStatements& kept);
