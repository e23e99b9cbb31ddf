/*
 * Builds, opens and searches an index of names kept in the catalogue's SQLite tables: numbered
 * blocks of entries, and for each trigram the list of blocks that hold it. A build reads the
 * records and deep entries through a Builder, which writes blocks as they fill and keeps the lists
 * in memory, spilling them to sorted runs when they grow too large; the lists and the meta row are
 * written last. A search goes from open_find_index to candidate_blocks, which narrows the blocks
 * by their grams, and then to read_index_blocks, which decodes them on several threads. Labels are
 * stored once, in the meta row, and entries refer to them by ordinal.
 */
#include "find_index.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "catalog.h"
#include "deep_schema.h"
#include "find_runs.h"
#include "find_threads.h"
#include "sql_rows.h"
#include "disk/catalog_transaction.h"
#include "platform/engine/record_engine_database.h"
#include "store/catalog_record.h"

namespace {

// Names a block holds: small enough that a block read for one name costs little, large enough
// that the lists of blocks stay short.
constexpr size_t BLOCK_ENTRIES = 64;
constexpr size_t BLOCK_BYTES = 1u << 20;  // fewer entries when their names are long
// The index is built again once this many labels plus a 32nd of those it covers have changed:
// find reads so few labels directly, and a build comes after many disks added.
constexpr int64_t CHANGED_LABELS_ALLOWED = 32;
constexpr int64_t CHANGED_SHARE = 32;
// Blocks a reading thread decodes between two hand-overs of what it found.
constexpr size_t BATCH_BLOCKS_PER_WORKER = 64;
// What a gram's list costs besides its bytes: its node in the map and its string.
constexpr size_t POSTING_OVERHEAD = 64;
// A list in a run: its gram, its last block and its size, then its bytes.
constexpr size_t POSTING_HEAD = 12;
// The buffers the joining reads the runs through, all together.
constexpr size_t JOIN_ROOM = 1u << 20;

bool run_sql(sqlite3* db, const char* sql, std::string& error) {
    SqlStatement st;
    return prepare_sql(db, sql, st, error) && step_done(db, st, error);
}

// The blocks that hold a gram, kept as they are stored (a block a byte or two rather than four).
struct Posting {
    // Differences as append_block writes them; `last` is kept beside them so that the next block
    // can be added without decoding the list.
    std::string blocks;
    uint32_t last = 0;
};

// Collects entries into blocks, and each block's number under each gram its entries hold.
struct Builder {
    sqlite3* db = nullptr;
    SqlStatement insert_block;
    // The two hold the same labels: `ordinals` finds a label's number, and `labels` keeps them in
    // number order for write_meta.
    std::unordered_map<std::string, uint32_t> ordinals;
    std::vector<std::string> labels;
    std::unordered_map<Gram, Posting> postings;
    BlockWriter writer;
    std::string stored;
    // The grams of the entries now in `writer`, with repeats. They belong to the block being
    // filled, so flush takes both together.
    std::vector<Gram> grams;
    // The number the next block gets, and so, after the last flush, the count of blocks.
    uint32_t block = 0;
    size_t held = 0;  // bytes of `postings`
    // Past this many, the lists so far go to a run of a spill file (each gram's list, in gram
    // order), and the runs are joined gram by gram at the end.
    size_t memory = FIND_INDEX_MEMORY;
    SpillRuns runs;

    uint32_t ordinal(const std::string& label) {
        auto [at, fresh] = ordinals.try_emplace(label, static_cast<uint32_t>(labels.size()));
        if (fresh) labels.push_back(label);
        return at->second;
    }

    // The entry's grams must be in `grams` before the call: the entry may fill the block, and
    // flush then files those grams under its number and clears them.
    bool add(const IndexEntry& e, std::string& error) {
        writer.append(e);
        return (writer.entries < BLOCK_ENTRIES && writer.raw.size() < BLOCK_BYTES) || flush(error);
    }

    bool flush(std::string& error) {
        // With nothing gathered no block is written, so the last flush of a build may follow
        // directly on one that add made.
        if (writer.entries == 0) return true;
        if (!writer.pack(stored)) {
            error = "a block of the index could not be compressed";
            return false;
        }
        sqlite3_bind_int64(insert_block.handle, 1, block);
        // SQLITE_STATIC makes no copy, so `stored` must stay unchanged until the statement has
        // run.
        sqlite3_bind_blob(insert_block.handle, 2, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
        if (!step_done(db, insert_block, error)) return false;
        std::sort(grams.begin(), grams.end());
        // A gram that many names of the block share is listed once, which keeps the block numbers
        // in a list strictly rising.
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
        for (Gram g : grams) {
            auto [at, fresh] = postings.try_emplace(g);
            Posting& p = at->second;
            size_t before = p.blocks.size();
            append_block(p.blocks, p.last, block);
            held += p.blocks.size() - before + (fresh ? POSTING_OVERHEAD : 0);
        }
        grams.clear();
        ++block;
        // Memory is looked at only between blocks, so `held` can pass the limit by what one block
        // adds. It is an estimate, counting list bytes plus a fixed cost for a gram that is new.
        return held < memory || spill(error);
    }

    // The lists so far as a run, in gram order; the next ones start afresh.
    bool spill(std::string& error) {
        for (Gram g : sorted_grams()) {
            const Posting& p = postings.at(g);
            // Three 32-bit values, the 12 bytes of POSTING_HEAD, in the order next_posting takes
            // them apart.
            uint32_t head[3] = {g, p.last, static_cast<uint32_t>(p.blocks.size())};
            if (!spill_bytes(runs, head, POSTING_HEAD, error) ||
                !spill_bytes(runs, p.blocks.data(), p.blocks.size(), error))
                return false;
        }
        // A gram met again gets a new Posting whose `last` is 0, so its first block is stored in
        // full. Blocks 3 and 8 in one run and 20 in the next are stored as 3, 5 and as 20;
        // join_blocks turns the 20 into 12.
        postings.clear();
        held = 0;
        return end_run(runs, error);
    }

    std::vector<Gram> sorted_grams() const {
        std::vector<Gram> keys;
        keys.reserve(postings.size());
        for (const auto& [gram, list] : postings) keys.push_back(gram);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// A run's lists, one at a time.
struct PostingReader {
    SpillReader reader;
    Gram gram = 0;
    uint32_t last = 0;
    std::string blocks = {};
    bool more = true;  // `gram` holds the run's next list
};

// The run's next list into `r`, or `more` false at its end; false when the file could not be
// read back.
bool next_posting(PostingReader& r, std::string& error) {
    const uint8_t* head = spill_read(r.reader, POSTING_HEAD, error);
    r.more = head != nullptr;
    // A null head means either the end of the run or a failed read, and only the text in `error`
    // tells them apart, so `error` must be empty when this is called.
    if (!head) return error.empty();
    uint32_t size;
    std::memcpy(&r.gram, head, 4);
    std::memcpy(&r.last, head + 4, 4);
    std::memcpy(&size, head + 8, 4);
    r.blocks.clear();
    // A list may be longer than the reader's buffer, so it is read in pieces no larger than that.
    while (size > 0) {
        size_t piece = std::min<size_t>(size, r.reader.buffer.size());
        const uint8_t* bytes = spill_read(r.reader, piece, error);
        if (!bytes) {
            if (error.empty()) error = "the temporary file of find's index was cut short";
            return false;
        }
        r.blocks.append(reinterpret_cast<const char*>(bytes), piece);
        size -= static_cast<uint32_t>(piece);
    }
    return true;
}

// Each gram's list joined from the runs, in gram order, to `insert`.
template <typename Insert>
bool join_runs(const SpillRuns& runs, Insert insert, std::string& error) {
    std::vector<PostingReader> readers;
    // The joining room is shared among the runs, but a buffer must hold at least a whole head:
    // four runs get 262144 bytes each.
    size_t count = runs.ends.size(), room = std::max<size_t>(POSTING_HEAD, JOIN_ROOM / std::max<size_t>(count, 1));
    for (size_t r = 0; r < count; ++r) {
        // A run starts where the one before it ended.
        readers.push_back({spill_reader(runs.file, r == 0 ? 0 : runs.ends[r - 1], runs.ends[r], room)});
        if (!next_posting(readers.back(), error)) return false;
    }
    std::string joined;
    for (;;) {
        // The lowest gram at the head of any run comes next. Since the runs are sorted, no list of
        // that gram can turn up later.
        const PostingReader* first = nullptr;
        for (const PostingReader& r : readers)
            if (r.more && (!first || r.gram < first->gram)) first = &r;
        if (!first) return true;
        // Copied because `first` points into `readers`, and next_posting below overwrites that
        // reader's gram while others are still being compared with it.
        Gram gram = first->gram;
        joined.clear();
        uint32_t previous = 0;
        for (PostingReader& r : readers)  // the runs in the order they were made: their blocks rise
            if (r.more && r.gram == gram) {
                // Must come before next_posting, which replaces the reader's list.
                join_blocks(joined, previous, r.blocks, r.last);
                if (!next_posting(r, error)) return false;
            }
        if (!insert(gram, joined)) return false;
    }
}

bool write_grams(sqlite3* db, Builder& b, std::string& error) {
    SqlStatement st;
    if (!prepare_sql(db, "INSERT INTO find_grams(gram, blocks) VALUES (?1, ?2)", st, error)) return false;
    auto insert = [&](Gram g, const std::string& bytes) {
        sqlite3_bind_int64(st.handle, 1, g);
        sqlite3_bind_blob(st.handle, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        return step_done(db, st, error);
    };
    // Once one run exists, the lists still in memory become the last run, so that the join sees
    // them all. Without runs they are written straight from the map. Both ways insert in gram
    // order.
    if (!b.runs.ends.empty()) return b.spill(error) && join_runs(b.runs, insert, error);
    for (Gram g : b.sorted_grams())
        if (!insert(g, b.postings.at(g).blocks)) return false;
    return true;
}

bool write_meta(sqlite3* db, const Builder& b, std::string& error) {
    std::string labels;
    // Put together without separators: the build admits only labels of DISK_LABEL_SIZE bytes, so
    // ordinal n starts at n times that size.
    for (const std::string& label : b.labels) labels += label;
    SqlStatement meta;
    if (!prepare_sql(db, "INSERT INTO find_meta(blocks, labels) VALUES (?1, ?2)", meta, error)) return false;
    sqlite3_bind_int64(meta.handle, 1, b.block);
    sqlite3_bind_blob(meta.handle, 2, labels.data(), static_cast<int>(labels.size()), SQLITE_STATIC);
    return step_done(db, meta, error);
}

// Empties `blocks` and still returns true when the gram has no row: no block holds it.
bool read_posting(sqlite3_stmt* st, Gram gram, std::vector<uint32_t>& blocks) {
    blocks.clear();
    sqlite3_bind_int64(st, 1, gram);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        // Decoded before the next step, which would make the column's bytes invalid.
        decode_blocks(static_cast<const uint8_t*>(sqlite3_column_blob(st, 0)),
                      static_cast<size_t>(sqlite3_column_bytes(st, 0)), blocks);
        rc = sqlite3_step(st);
    }
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

}  // namespace

// An upper bound, since a block may be closed early by its size or by the end of the build.
size_t FindIndex::names_at_most() const { return static_cast<size_t>(blocks) * BLOCK_ENTRIES; }

bool build_find_index(sqlite3* db, std::string& error, size_t memory) {
    // The stale labels go too: the new index covers what the tables hold now, so none counts as
    // changed.
    for (const char* sql : {"DELETE FROM find_blocks", "DELETE FROM find_grams", "DELETE FROM find_meta",
                            "DELETE FROM find_stale"})
        if (!run_sql(db, sql, error)) return false;
    std::set<std::string> whole;
    if (!each_row(db, "SELECT label FROM deep_disks", error, [&](sqlite3_stmt* st) { whole.insert(column_bytes(st, 0)); }))
        return false;
    Builder b;
    b.db = db;
    b.memory = memory;
    if (!prepare_sql(db, "INSERT INTO find_blocks(block, entries) VALUES (?1, ?2)", b.insert_block, error)) return false;
    // The row callbacks cannot stop each_row, so after a failed add this turns the remaining rows
    // into quick returns and leaves the first error in place.
    bool written = true;
    // Records of disks read whole are never shown by find: their deep rows are.
    bool read = each_row(db, "SELECT id, data FROM records", error, [&](sqlite3_stmt* st) {
        // Data too short to reach the end of the label is passed over before anything is read from
        // it.
        if (!written || sqlite3_column_bytes(st, 1) < FIELD_LABEL + DISK_LABEL_SIZE) return;
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
        std::string label(reinterpret_cast<const char*>(data + FIELD_LABEL), DISK_LABEL_SIZE);
        if (whole.count(label)) return;
        IndexEntry e{};
        e.id = sqlite3_column_int64(st, 0);
        e.label = b.ordinal(label);
        std::memcpy(e.name, data + FIELD_NAME, PATTERN_LENGTH);
        short_name_grams(GramSource::short_name, e.name, b.grams);
        written = b.add(e, error);
    });
    if (!read || !written) return false;
    read = each_row(db, "SELECT rowid, label, path, long_name FROM deep_entries", error, [&](sqlite3_stmt* st) {
        // A label of another length would shift all labels after it in the meta row's string.
        if (!written || sqlite3_column_bytes(st, 1) != DISK_LABEL_SIZE) return;
        IndexEntry e{};
        e.deep = true;
        e.id = sqlite3_column_int64(st, 0);
        e.label = b.ordinal(column_bytes(st, 1));
        e.path = column_bytes(st, 2);
        e.long_name = column_bytes(st, 3);
        path_grams(e.path, b.grams);
        if (!e.long_name.empty()) long_name_grams(e.long_name, b.grams);
        written = b.add(e, error);
    });
    // The order matters: the last, partly filled block still adds to the lists, so it is flushed
    // before the grams are written, and only then is the block count final for the meta row.
    return read && written && b.flush(error) && write_grams(db, b, error) && write_meta(db, b, error);
}

bool find_index_wanted(sqlite3* db, bool& wanted, std::string& error) {
    // Stays -1 when the meta table has no row, which means no index has been built.
    int64_t labels = -1, changed = 0;
    bool read = each_row(db, "SELECT length(labels) / 11 FROM find_meta", error,
                         [&](sqlite3_stmt* st) { labels = sqlite3_column_int64(st, 0); }) &&
                each_row(db, "SELECT count(*) FROM find_stale", error,
                         [&](sqlite3_stmt* st) { changed = sqlite3_column_int64(st, 0); });
    // With 640 labels covered, a build is wanted from 32 + 20 = 52 changed ones. When a read
    // failed `wanted` means nothing, and the caller must go by the returned value.
    wanted = labels < 0 || changed >= CHANGED_LABELS_ALLOWED + labels / CHANGED_SHARE;
    return read;
}

bool bring_find_index_up_to_date(uint8_t* position_block, std::string& error) {
    sqlite3* db = pc::engine_database(position_block);
    if (!db) {
        error = "the catalogue is not open";
        return false;
    }
    uint16_t status = begin_catalog_writing("add", position_block);
    if (status != STATUS_OK) {
        error = "the catalogue could not be written (status " + std::to_string(status) + ")";
        return false;
    }
    bool wanted = false;
    // Each step runs only if the one before it succeeded, and an index that is still good enough
    // is left as it is.
    bool done = upgrade_deep_schema(db, error) && find_index_wanted(db, wanted, error) &&
                (!wanted || build_find_index(db, error));
    // finish_catalog_work stands first so that it is called after a failure too, with `done`
    // telling it the outcome.
    return finish_catalog_work(position_block, done) && done;
}

IndexState open_find_index(sqlite3* db, FindIndex& index, std::string& error) {
    index = FindIndex{};
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    // A catalogue without the deep tables, or with a schema from before the index, is no error:
    // there is just no index to use. Other states than current are failures.
    if (state == DeepSchema::missing || (state == DeepSchema::current && version < FIND_INDEX_SCHEMA_VERSION))
        return IndexState::absent;
    if (state != DeepSchema::current) return IndexState::failed;
    int64_t blocks = -1;
    if (!each_row(db, "SELECT blocks, labels FROM find_meta", error, [&](sqlite3_stmt* st) {
            blocks = sqlite3_column_int64(st, 0);
            index.labels = column_bytes(st, 1);
        }) ||
        !each_row(db, "SELECT label FROM find_stale", error,
                  [&](sqlite3_stmt* st) { index.changed.push_back(column_bytes(st, 0)); }))
        return IndexState::failed;
    // The tables exist but have no meta row, so nothing has been built yet.
    if (blocks < 0) return IndexState::absent;
    // The string must divide into whole labels, and the count must fit the 32-bit block numbers.
    if (index.labels.size() % DISK_LABEL_SIZE != 0 || blocks > UINT32_MAX) {
        error = "find's index is damaged";
        return IndexState::failed;
    }
    index.blocks = static_cast<uint32_t>(blocks);
    return IndexState::ready;
}

// A block qualifies if it holds all grams of at least one alternative. With A in 1, 4, 7, B in 4,
// 7, 9 and C in 2, 7, the alternatives {A, B} and {C} give 2, 4, 7. The grams may come from
// different names in a block, so the entries still have to be matched one by one.
bool candidate_blocks(sqlite3* db, const FindIndex& index, const std::vector<std::vector<Gram>>& alternatives,
                      std::vector<uint32_t>& blocks, std::string& error) {
    blocks.clear();
    // An alternative without grams rules nothing out, so every block is a candidate and the lists
    // need not be read.
    for (const std::vector<Gram>& grams : alternatives)
        if (grams.empty()) {
            for (uint32_t b = 0; b < index.blocks; ++b) blocks.push_back(b);
            return true;
        }
    SqlStatement st;
    if (!prepare_sql(db, "SELECT blocks FROM find_grams WHERE gram = ?1", st, error)) return false;
    std::vector<uint32_t> found, posting, both;
    for (const std::vector<Gram>& grams : alternatives) {
        std::vector<Gram> wanted = grams;
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (!read_posting(st.handle, wanted[i], posting)) {
                error = sqlite3_errmsg(db);
                return false;
            }
            if (i == 0) {
                // Replaces what the alternative before left in `found`. No alternative is empty
                // here, so this happens for each of them.
                found.swap(posting);
            } else {
                both.clear();
                // Both sides must be sorted, as the lists are stored; the result is sorted too,
                // which the union below needs.
                std::set_intersection(found.begin(), found.end(), posting.begin(), posting.end(), std::back_inserter(both));
                found.swap(both);
            }
            // No further gram can bring a block back, so the remaining lists are not read.
            if (found.empty()) break;
        }
        both.clear();
        std::set_union(blocks.begin(), blocks.end(), found.begin(), found.end(), std::back_inserter(both));
        blocks.swap(both);
    }
    return true;
}

// `blocks` must be in rising order, as candidate_blocks leaves them, since the pass over the table
// walks both side by side. `entry` runs on the worker threads, several at once, and gets the
// worker's number so that results can be kept apart; `batch_done` runs on the calling thread
// between batches. With 1000 blocks in the index, 251 wanted ones are read by a pass and 250 by
// lookups.
bool read_index_blocks(sqlite3* db, const FindIndex& index, const std::vector<uint32_t>& blocks, unsigned workers,
                       const std::function<void(unsigned worker, const IndexEntry&)>& entry,
                       const std::function<bool()>& batch_done, std::string& error) {
    // Most blocks wanted: one pass over the table beats a lookup for each.
    bool scan = blocks.size() * 4 > index.blocks;
    SqlStatement st;
    if (!prepare_sql(db, scan ? "SELECT block, entries FROM find_blocks ORDER BY block"
                              : "SELECT block, entries FROM find_blocks WHERE block = ?1",
                     st, error))
        return false;
    workers = std::max(1u, workers);
    // The batch's stored blocks, one after another, and where each ends.
    std::string stored;
    std::vector<size_t> ends;
    auto keep = [&]() {
        if (const void* blob = sqlite3_column_blob(st.handle, 1))  // none: empty, and so damaged
            stored.append(static_cast<const char*>(blob), static_cast<size_t>(sqlite3_column_bytes(st.handle, 1)));
        // Pushed also when there were no bytes: decode_block then gets an empty range, which it
        // rejects.
        ends.push_back(stored.size());
    };
    auto decode_batch = [&]() {
        size_t count = ends.size();
        if (count == 0) return true;
        unsigned used = static_cast<unsigned>(std::min<size_t>(workers, count));
        // A char for each worker rather than vector<bool>, whose packed bits could not be written
        // by several threads at once.
        std::vector<char> whole(used, 1);
        auto decode_run = [&](unsigned worker) {
            auto to_worker = [&](const IndexEntry& e) { entry(worker, e); };
            // Workers take neighbouring shares that cover the batch without overlap: 10 blocks for
            // 3 workers are split 0 to 2, 3 to 5 and 6 to 9. A worker stops at its first damaged
            // block.
            for (size_t i = count * worker / used; i < count * (worker + 1) / used && whole[worker]; ++i) {
                size_t start = i == 0 ? 0 : ends[i - 1];
                whole[worker] = decode_block(reinterpret_cast<const uint8_t*>(stored.data()) + start, ends[i] - start,
                                             index.label_count(), to_worker);
            }
        };
        run_on_workers(used, decode_run);
        // The workers read straight from `stored` and `ends`, so these may be emptied only after
        // the run is over.
        stored.clear();
        ends.clear();
        if (std::find(whole.begin(), whole.end(), 0) != whole.end()) {
            error = "a block of find's index is damaged";
            return false;
        }
        // False from `batch_done` ends the reading, and this function then returns false without
        // setting `error`.
        return batch_done();
    };
    const size_t batch = workers * BATCH_BLOCKS_PER_WORKER;
    int rc = SQLITE_DONE;
    if (scan) {
        size_t next = 0;
        while (next < blocks.size() && (rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
            int64_t block = sqlite3_column_int64(st.handle, 0);
            while (next < blocks.size() && blocks[next] < block) ++next;
            if (next < blocks.size() && blocks[next] == block) keep();
            if (ends.size() == batch && !decode_batch()) return false;
        }
        // The loop ended with a row in hand because no wanted blocks were left, which is not an
        // error.
        if (rc == SQLITE_ROW) rc = SQLITE_DONE;
    } else {
        for (uint32_t block : blocks) {
            sqlite3_bind_int64(st.handle, 1, block);
            rc = sqlite3_step(st.handle);
            if (rc == SQLITE_ROW) {
                keep();
                // Steps on to the end of the statement, so that success is SQLITE_DONE with or
                // without a row. The blob has been copied by then.
                rc = sqlite3_step(st.handle);
            }
            sqlite3_reset(st.handle);
            if (rc != SQLITE_DONE) break;
            if (ends.size() == batch && !decode_batch()) return false;
        }
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // What is left over from the last full batch; with nothing left, `batch_done` is not called.
    return decode_batch();
}
