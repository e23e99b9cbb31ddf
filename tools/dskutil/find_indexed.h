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

// What to show: the records' ids (rising, the order to read them in) and the places in it in the
// order find writes them (each pattern's key path order, then the records fitting only a path);
// then deep_entries rowids in label and rowid order.
struct IndexedHits {
    size_t names = 0;  // in the index, at most
    std::vector<int64_t> records;
    std::vector<uint32_t> record_order;
    std::vector<int64_t> deep;
    std::vector<size_t> deep_label_ends;  // where each label's run of `deep` ends
};

// Whether the request can be answered from the index at all.
bool index_serves(const FindRequest& request);
// absent: the file has no built index (the caller walks); failed: with the reason. Once
// `records_known` is called, `names` and `records` are final and the database is no longer used,
// so that the caller may read the records meanwhile on another thread.
IndexState find_with_index(sqlite3* db, const FindRequest& request, IndexedHits& hits, std::string& error,
                           const std::function<void()>& records_known);

// Whether a deep entry fits the request's patterns, long names (`words`: its long_names folded),
// paths or regular expressions.
std::vector<std::u32string> folded_words(const FindRequest& request);
bool deep_entry_fits(const FindRequest& request, const std::vector<std::u32string>& words, const std::string& dos_path,
                     const std::string& long_name);
// Whether a record fits a path pattern or a regular expression (name patterns are tested apart).
bool record_fits_others(const FindRequest& request, const CatalogRecord& record);
