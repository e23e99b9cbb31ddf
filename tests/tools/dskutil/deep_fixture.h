// What the deep catalogue's tests share: a disk read whole made from a few values, stored into a
// catalogue through the store inside a transaction (committed or rolled back), and the deep
// tables read back with SQLite itself.
#pragma once
#include <string>
#include <vector>

#include "deep_disk.h"

// The fixture catalogue that this release's dskutil create and add wrote: FIXTURE1 (README.TXT,
// NOTES.DOC) and OTHERDISK (README.TXT and the directory SUB).
std::string earlier_release_fixture();

// A disk labelled `label` (padded to 11) holding `entries`, with every other field filled.
DeepDisk deep_disk(const std::string& label, const std::vector<DeepEntry>& entries, uint32_t serial = 0x1A2B3C4D);
// A hashed file entry of `size` bytes.
DeepEntry deep_file(const std::string& path, uint32_t size);

// Opens the catalogue, begins, stores `disk`, ends with a commit (or an abort) and closes; the
// store's error, empty when it stored.
std::string store_deep(const std::string& catalog, const DeepDisk& disk, bool commit = true);

// The rows of deep_entries as "LABEL|path|size" (label blanks trimmed), in label and rowid order.
std::vector<std::string> deep_entry_rows(const std::string& catalog);
// The labels of deep_disks, blanks trimmed, in order.
std::vector<std::string> deep_disk_labels(const std::string& catalog);
// Every object's SQL in sqlite_schema, in name order.
std::vector<std::string> schema_sql(const std::string& catalog);
// The rows of a query on the file, each row's columns joined by '|' (NULL as NULL).
std::vector<std::string> sql_rows(const std::string& catalog, const char* sql);
// Runs one statement (no parameters) on the file; SQLite's error message, empty when done.
std::string run_sql(const std::string& catalog, const std::string& sql);
