// find's index in the catalogue file: every name find can look for (the records of root-only
// disks, every entry of the disks read whole) in compressed blocks, and for each trigram of those
// names the blocks that hold it, so that a pattern reads only the blocks holding all its grams.
// The index covers the file as it was built; a trigger notes every label whose records or deep
// rows change after that (dsklog's F1 to F3 among them), and find reads those labels directly.
// dskutil's writers build the index again when many labels have changed.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "find_block.h"
#include "find_grams.h"

// Inside the caller's write transaction, on deep tables of the current version: the index made
// afresh from the records and the deep tables, no label left changed. False, with the reason,
// when a statement failed or the temporary file for the lists of blocks beyond `memory` bytes
// could not be made or written (the caller rolls back).
constexpr size_t FIND_INDEX_MEMORY = 4u << 20;
bool build_find_index(sqlite3* db, std::string& error, size_t memory = FIND_INDEX_MEMORY);

// Inside the caller's write transaction: whether the index is worth building again (never built,
// or many labels changed since).
bool find_index_wanted(sqlite3* db, bool& wanted, std::string& error);

// In a transaction of its own: the deep tables made or upgraded to the current version and the
// index built again if it is wanted. False, with the reason, when the catalogue was left as it
// was.
bool bring_find_index_up_to_date(uint8_t* position_block, std::string& error);

struct FindIndex {
    std::string labels;  // the DiskLabels by ordinal, 11 bytes each
    uint32_t blocks = 0;
    std::vector<std::string> changed;  // DiskLabels changed since the build: read them directly
    size_t label_count() const { return labels.size() / 11; }
    size_t names_at_most() const;  // the names the blocks can hold
    std::string label(uint32_t ordinal) const { return labels.substr(ordinal * 11, 11); }
};

// What the file holds of the index: absent (deep tables older than the index, or never built),
// ready (read into `index`), or failed (with the reason).
enum class IndexState { absent, ready, failed };
IndexState open_find_index(sqlite3* db, FindIndex& index, std::string& error);

// The blocks that may hold a name fitting any of `alternatives`, each a set of grams all of which
// the name holds (an empty set: any name), in block order.
bool candidate_blocks(sqlite3* db, const FindIndex& index, const std::vector<std::vector<Gram>>& alternatives,
                      std::vector<uint32_t>& blocks, std::string& error);

// Hands every entry of `blocks` to `entry`; false, with the reason, when a block cannot be read.
// The blocks are read a batch at a time and decoded by up to `workers` threads at once, each on
// its own run of the batch's blocks, in order: entry(worker, e) runs on that worker's thread,
// and `batch_done` on the caller's after each batch, so that taking each worker's entries in turn
// gives them in block order (a false from it, with the reason in `error`, stops the reading).
bool read_index_blocks(sqlite3* db, const FindIndex& index, const std::vector<uint32_t>& blocks, unsigned workers,
                       const std::function<void(unsigned worker, const IndexEntry&)>& entry,
                       const std::function<bool()>& batch_done, std::string& error);
