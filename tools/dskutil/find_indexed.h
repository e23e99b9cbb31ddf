// find through its index: the same entries as a walk over every record and every deep row would
// give, in the same order, from the blocks that hold the patterns' grams and from the labels
// changed since the index was built. For NAME.EXT and path patterns on every disk; a label,
// regular expressions and hashes are searched without it.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "find.h"
#include "find_index.h"
#include "store/catalog_record.h"

// Where find through the index hands what it found, in find's order: the records a piece at a
// time, then the number of deep hits and each label's deep hits (rowids rising) in label order;
// a false from `deep_begin` or `deep_label`, with the reason, stops.
struct IndexedWrite {
    std::function<void(const std::vector<CatalogRecord>& records)> records;
    std::function<bool(size_t hits, std::string& error)> deep_begin;
    std::function<bool(const int64_t* ids, size_t count, std::string& error)> deep_label;
};

// Whether the request can be answered from the index at all.
bool index_serves(const FindRequest& request);
// absent: the file has no built index (the caller walks); failed: with the reason, and
// `spill_failed` set when that was the temporary file that hits beyond `request.memory` are
// sorted in. The hits are sorted a budget's worth at a time, and the runs merged as they are
// written.
IndexState find_with_index(sqlite3* db, const FindRequest& request, const IndexedWrite& write, std::string& error,
                           bool& spill_failed);

// Whether a deep entry fits the request's patterns, long names (`words`: its long_names folded),
// paths or regular expressions.
std::vector<std::u32string> folded_words(const FindRequest& request);
bool deep_entry_fits(const FindRequest& request, const std::vector<std::u32string>& words, const std::string& dos_path,
                     const std::string& long_name);
// Whether a record fits a path pattern or a regular expression (name patterns are tested apart).
bool record_fits_others(const FindRequest& request, const CatalogRecord& record);
