#include "find_indexed.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_map>

#include "deep_text.h"
#include "find_records.h"
#include "find_runs.h"
#include "record_entry.h"
#include "sql_rows.h"

namespace {

// The fewest blocks worth a thread of their own.
constexpr size_t MIN_BLOCKS_PER_WORKER = 4;

bool regex_fits(const regex_t* regex, const std::string& text) { return regexec(regex, text.c_str(), 0, nullptr, 0) == 0; }

// A record found: the walk it is shown in (a name pattern's index, or the patterns' number for
// the records fitting only a path), its key value in that walk's key path, and its id.
struct RecordHit {
    uint64_t key[3];  // the key's bytes as big-endian numbers (the last two bytes zero), which
                      // order as the bytes do
    int64_t id;
    uint32_t walk;
};

// A record hit and, once it is read, its record.
struct RecordItem {
    RecordHit hit;
    CatalogRecord record;
};

// find's order of records: walk after walk, each in its key path's order, equal keys by id.
bool shown_before(const RecordHit& a, const RecordHit& b) {
    if (a.walk != b.walk) return a.walk < b.walk;
    for (int w = 0; w < 3; ++w)
        if (a.key[w] != b.key[w]) return a.key[w] < b.key[w];
    return a.id < b.id;
}

// Bytes as big-endian numbers, 8 a number, ordering as memcmp orders the bytes.
void key_words(const uint8_t key[CATALOG_KEY_LENGTH], uint64_t words[3]) {
    uint8_t bytes[24] = {};
    std::memcpy(bytes, key, CATALOG_KEY_LENGTH);
    for (int w = 0; w < 3; ++w) {
        std::memcpy(&words[w], bytes + 8 * w, 8);
        if constexpr (std::endian::native == std::endian::little) words[w] = __builtin_bswap64(words[w]);
    }
}

// A deep entry found: its label's ordinal (see Found::label), or the label's rank among all labels
// once its run is sorted.
struct DeepHit {
    uint32_t label;
    int64_t id;
};

// Whether each walk of the request (a name pattern's, then the one of the records fitting only a
// path) goes by extension, as the engine orders that pattern's walk.
std::vector<bool> walks_by_extension(const FindRequest& request) {
    std::vector<bool> by_extension;
    for (const uint8_t* pattern : request.patterns)
        by_extension.push_back(key_range_for(pattern, nullptr).key_number == KEY_EXT_NAME_LABEL);
    by_extension.push_back(false);
    return by_extension;
}

// The hit's key value in its walk's key path, from its record.
void hit_key(const std::vector<bool>& by_extension, const CatalogRecord& record, RecordHit& hit) {
    const uint8_t* r = record.bytes;
    uint8_t key[CATALOG_KEY_LENGTH];
    if (by_extension[hit.walk]) {
        std::memcpy(key, r + FIELD_EXTENSION, 3);
        std::memcpy(key + 3, r + FIELD_NAME, 8);
    } else {
        std::memcpy(key, r + FIELD_NAME, 11);
    }
    std::memcpy(key + 11, r + FIELD_LABEL, DISK_LABEL_SIZE);
    key_words(key, hit.key);
}

struct Found {
    const FindRequest& request;
    const FindIndex& index;  // whose label ordinals the hits carry
    std::vector<std::u32string> words = folded_words(request);
    std::vector<bool> by_extension = walks_by_extension(request);
    std::vector<RecordItem> records = {};
    std::vector<DeepHit> deep = {};

    void record(const CatalogRecord& r, int64_t id) {
        size_t walk = 0;
        while (walk < request.patterns.size() && !entry_matches(request.patterns[walk], nullptr, r)) ++walk;
        bool others = !request.paths.empty() || !request.regexes.empty();
        if (walk == request.patterns.size() && (!others || !record_fits_others(request, r))) return;
        RecordHit& hit = records.emplace_back().hit;
        hit.walk = static_cast<uint32_t>(walk);
        hit_key(by_extension, r, hit);
        hit.id = id;
    }
    // The labels of `deep`: the index's by ordinal, then those changed since (`extra`, those of
    // 11 bytes among index.changed, in its order).
    std::vector<std::string> extra = changed_labels(index);
    static std::vector<std::string> changed_labels(const FindIndex& index) {
        std::vector<std::string> labels;
        for (const std::string& label : index.changed)
            if (label.size() == DISK_LABEL_SIZE) labels.push_back(label);
        return labels;
    }
    size_t label_count() const { return index.label_count() + extra.size(); }
    const char* label(uint32_t ordinal) const {
        return ordinal < index.label_count() ? index.labels.data() + ordinal * DISK_LABEL_SIZE
                                             : extra[ordinal - index.label_count()].data();
    }
    void entry(uint32_t label, int64_t id, const std::string& path, const std::string& long_name) {
        if (deep_entry_fits(request, words, path, long_name)) deep.push_back({label, id});
    }
    // `ordinals` in the order of their labels' bytes (as SQLite orders blobs).
    void by_label_bytes(std::vector<uint32_t>& ordinals) const {
        std::sort(ordinals.begin(), ordinals.end(), [&](uint32_t a, uint32_t b) {
            return std::memcmp(label(a), label(b), DISK_LABEL_SIZE) < 0;
        });
    }
    // The deep hits in label order, then rowid order; only the labels of hits are ranked.
    void sort_deep() {
        std::vector<uint32_t> used;
        for (const DeepHit& h : deep) used.push_back(h.label);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        std::vector<uint32_t> order = used;
        by_label_bytes(order);
        std::unordered_map<uint32_t, uint32_t> rank;
        for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
        // Counted into place by rank, keeping the order they came in (the blocks give rising
        // rowids); a changed label's rows come by path, so each run is sorted if it must be.
        std::vector<size_t> starts(used.size() + 1, 0);
        for (DeepHit& h : deep) ++starts[(h.label = rank[h.label]) + 1];
        for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
        std::vector<DeepHit> placed(deep.size());
        std::vector<size_t> next(starts.begin(), starts.end() - 1);
        for (const DeepHit& h : deep) placed[next[h.label]++] = h;
        auto by_id = [](const DeepHit& a, const DeepHit& b) { return a.id < b.id; };
        for (size_t r = 0; r + 1 < starts.size(); ++r)
            if (!std::is_sorted(placed.begin() + starts[r], placed.begin() + starts[r + 1], by_id))
                std::sort(placed.begin() + starts[r], placed.begin() + starts[r + 1], by_id);
        deep.swap(placed);
    }
};

// The gram sets of the request: a name fits only if it holds every gram of one of them.
std::vector<std::vector<Gram>> alternatives_of(const FindRequest& request) {
    std::vector<std::vector<Gram>> sets;
    for (size_t p = 0; p < request.patterns.size(); ++p) {
        pattern_grams(GramSource::short_name, request.patterns[p], sets.emplace_back());
        if (p < request.long_names.size()) long_word_grams(request.long_names[p], sets.emplace_back());
    }
    for (const PathPattern& path : request.paths) {
        std::vector<Gram>& grams = sets.emplace_back();
        if (path.empty()) continue;
        pattern_grams(GramSource::short_name, path.back().data(), grams);
        if (path.size() > 1) pattern_grams(GramSource::parent, path[path.size() - 2].data(), grams);
    }
    return sets;
}

// The labels changed since the build, read as find would without the index: a label's records
// unless it is a disk read whole, and its deep rows; `bounded` after each hit (false stops).
template <typename Bounded>
bool read_changed_labels(sqlite3* db, const std::vector<std::string>& labels, Found& found, Bounded bounded,
                         std::string& error) {
    SqlStatement whole, records, entries;
    if (!prepare_sql(db, "SELECT 1 FROM deep_disks WHERE label = ?1", whole, error) ||
        !prepare_sql(db, "SELECT id, data FROM records WHERE key0 = ?1", records, error) ||
        !prepare_sql(db, "SELECT rowid, path, long_name FROM deep_entries WHERE label = ?1", entries, error))
        return false;
    uint32_t ordinal = static_cast<uint32_t>(found.index.label_count());  // of the next label of 11 bytes
    for (const std::string& label : labels) {
        for (sqlite3_stmt* st : {whole.handle, records.handle, entries.handle}) {
            sqlite3_reset(st);
            sqlite3_bind_blob(st, 1, label.data(), static_cast<int>(label.size()), SQLITE_STATIC);
        }
        auto failed = [&] {
            error = sqlite3_errmsg(db);
            return false;
        };
        int rc = sqlite3_step(whole.handle);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed();
        if (rc == SQLITE_DONE) {  // not read whole: its records
            while ((rc = sqlite3_step(records.handle)) == SQLITE_ROW) {
                if (sqlite3_column_bytes(records.handle, 1) != CATALOG_RECORD_SIZE) continue;
                CatalogRecord r;
                std::memcpy(r.bytes, sqlite3_column_blob(records.handle, 1), CATALOG_RECORD_SIZE);
                found.record(r, sqlite3_column_int64(records.handle, 0));
                if (!bounded()) return false;
            }
            if (rc != SQLITE_DONE) return failed();
        }
        if (label.size() != DISK_LABEL_SIZE) continue;
        while ((rc = sqlite3_step(entries.handle)) == SQLITE_ROW) {
            found.entry(ordinal, sqlite3_column_int64(entries.handle, 0), column_bytes(entries.handle, 1),
                        column_bytes(entries.handle, 2));
            if (!bounded()) return false;
        }
        if (rc != SQLITE_DONE) return failed();
        ++ordinal;
    }
    return true;
}

// What a hit holds in memory: a record's item (gathered, and its copy being written as a run) and
// its id to read; a deep hit, and its copy (being written, or while its run is put in order).
constexpr size_t RECORD_HIT_BYTES = 2 * sizeof(RecordItem) + sizeof(int64_t);
constexpr size_t DEEP_HIT_BYTES = 2 * sizeof(DeepHit);
// Records put in find's order (from memory or from the merged runs) between two writes.
constexpr size_t MERGED_PIECE = 1 << 14;
// The buffers the merge reads the runs through, all together.
constexpr size_t MERGE_ROOM = 2 << 20;

bool record_before(const RecordItem& a, const RecordItem& b) { return shown_before(a.hit, b.hit); }
bool deep_before(const DeepHit& a, const DeepHit& b) { return a.label != b.label ? a.label < b.label : a.id < b.id; }

// The hits found, a budget's worth of each kind at most in memory (half of request.memory each):
// a full chunk (its records read) is sorted and written to a spill file of its own as a run while
// the next is gathered, and at the end the runs are merged as they are written. Hits that fit
// the budget are written from memory.
struct Runs {
    sqlite3* db;
    const FindRequest& request;
    const IndexedWrite& write;
    Found& found;  // the hits of the chunks being gathered
    std::string& error;
    unsigned workers;
    size_t record_limit = std::max<size_t>(1, request.memory / 2 / RECORD_HIT_BYTES);
    size_t deep_limit = std::max<size_t>(1, request.memory / 2 / DEEP_HIT_BYTES);
    bool spill_failed = false;
    bool records_spilled = false, deep_spilled = false;  // a run of them handed over
    Spiller<RecordItem> record_runs = {};
    Spiller<DeepHit> deep_runs = {};
    size_t deep_hits = 0;
    std::vector<uint32_t> ranks = {};  // by label ordinal, once a deep run is spilled
    std::vector<int64_t> ids = {};
    std::vector<char> kept = {};
    // Pieces of records in find's order: while one is written (its lines made on threads), the
    // next is filled.
    std::vector<CatalogRecord> pieces[2] = {};
    int filling = 0;
    std::vector<std::thread> writer = {};

    ~Runs() {
        for (std::thread& t : writer) t.join();
    }

    bool spilled(bool done) {
        if (!done) spill_failed = true;
        return done;
    }

    void hand_over_piece() {
        for (std::thread& t : writer) t.join();
        writer.clear();
        int full = filling;
        filling ^= 1;
        pieces[filling].clear();
        auto write_piece = [this, full] { write.records(pieces[full]); };
        if (workers < 2) write_piece();
        else start_or_run(writer, write_piece);
    }
    void take_record(const RecordItem& item) {
        pieces[filling].push_back(item.record);
        if (pieces[filling].size() == MERGED_PIECE) hand_over_piece();
    }
    void records_written() {
        if (!pieces[filling].empty()) hand_over_piece();
        for (std::thread& t : writer) t.join();
        writer.clear();
    }

    // The records of the chunk gathered, read; those no longer there (or not of a record's size)
    // left out.
    bool read_chunk() {
        std::vector<RecordItem>& items = found.records;
        // The blocks give their records in id order; only a changed label's come later.
        auto by_id = [](const RecordItem& a, const RecordItem& b) { return a.hit.id < b.hit.id; };
        if (!std::is_sorted(items.begin(), items.end(), by_id)) std::sort(items.begin(), items.end(), by_id);
        ids.clear();
        for (const RecordItem& item : items) ids.push_back(item.hit.id);
        kept.assign(items.size(), 0);
        auto keep = [&](size_t i, const void* bytes) {
            std::memcpy(items[i].record.bytes, bytes, CATALOG_RECORD_SIZE);
            kept[i] = 1;
        };
        if (!read_records(db, ids, keep, error)) return false;
        size_t to = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (kept[i]) items[to++] = items[i];
        items.resize(to);
        return true;
    }

    // The records gathered: written from memory (`last`, nothing spilled before) or spilled.
    bool settle_records(bool last) {
        if (!read_chunk()) return false;
        if (last) {
            sort_on_threads(found.records, workers, record_before, [&](const RecordItem& item) { take_record(item); });
            records_written();
            return true;
        }
        records_spilled = true;
        return spilled(spill_chunk(record_runs, found.records, workers, record_before, error));
    }

    // Every label's rank among all labels, in the order of their bytes.
    void rank_labels() {
        std::vector<uint32_t> ordinals(found.label_count());
        for (uint32_t i = 0; i < ordinals.size(); ++i) ordinals[i] = i;
        found.by_label_bytes(ordinals);
        ranks.resize(ordinals.size());
        for (uint32_t r = 0; r < ordinals.size(); ++r) ranks[ordinals[r]] = r;
    }

    // The deep hits gathered, in label and rowid order: written from memory (`last`, nothing
    // spilled before) or spilled.
    bool settle_deep(bool last) {
        std::vector<DeepHit>& hits = found.deep;
        deep_hits += hits.size();
        if (last) {
            found.sort_deep();
            if (!write.deep_begin(hits.size(), error)) return false;
            for (size_t begin = 0, end = 0; begin < hits.size(); begin = end) {
                ids.clear();
                for (end = begin; end < hits.size() && hits[end].label == hits[begin].label; ++end) ids.push_back(hits[end].id);
                if (!write.deep_label(ids.data(), ids.size(), error)) return false;
            }
            return true;
        }
        if (ranks.empty()) rank_labels();
        for (DeepHit& h : hits) h.label = ranks[h.label];
        deep_spilled = true;
        return spilled(spill_chunk(deep_runs, hits, workers, deep_before, error));
    }

    bool merge_records() {
        bool merged = merge_runs<RecordItem>(record_runs.runs, MERGE_ROOM, record_before,
                                             [&](const RecordItem& item) { take_record(item); }, error);
        records_written();
        return spilled(merged);
    }

    // The deep hits of every run, merged, a label at a time.
    bool merge_deep() {
        if (!write.deep_begin(deep_hits, error)) return false;
        ids.clear();
        uint32_t label = 0;
        bool whole = true;
        auto take = [&](const DeepHit& h) {
            if (!whole) return;  // the rest is merged only to its end, not kept
            if (!ids.empty() && h.label != label) {
                whole = write.deep_label(ids.data(), ids.size(), error);
                ids.clear();
            }
            label = h.label;
            ids.push_back(h.id);
        };
        if (!spilled(merge_runs<DeepHit>(deep_runs.runs, MERGE_ROOM, deep_before, take, error))) return false;
        return whole && (ids.empty() || write.deep_label(ids.data(), ids.size(), error));
    }

    // After a hit was added: a kind that has reached its budget is handed over as a run.
    bool bounded() {
        return (found.records.size() < record_limit || settle_records(false)) &&
               (found.deep.size() < deep_limit || settle_deep(false));
    }

    // Once every hit is found: the records, then the deep hits, written; those of a kind that
    // spilled runs are spilled too and merged. Every run is written before the first hit is, so
    // that a temporary file that cannot take them all leaves nothing written.
    bool finish() {
        if (records_spilled && (!settle_records(false) || !spilled(spill_wait(record_runs, error)))) return false;
        if (deep_spilled && (!settle_deep(false) || !spilled(spill_wait(deep_runs, error)))) return false;
        bool records_done = records_spilled ? merge_records() : settle_records(true);
        return records_done && (deep_spilled ? merge_deep() : settle_deep(true));
    }
};

}  // namespace

std::vector<std::u32string> folded_words(const FindRequest& request) {
    std::vector<std::u32string> words;
    for (const std::string& word : request.long_names) words.push_back(folded(word));
    return words;
}

bool deep_entry_fits(const FindRequest& request, const std::vector<std::u32string>& words, const std::string& dos_path,
                     const std::string& long_name) {
    if (request.patterns.empty() && request.paths.empty() && request.regexes.empty()) return true;  // a hash alone
    for (const uint8_t* p : request.patterns)
        if (last_name_matches(p, dos_path)) return true;
    if (!long_name.empty())
        for (const std::u32string& word : words)
            if (folded_name_matches(word, long_name)) return true;
    for (const PathPattern& p : request.paths)
        if (path_matches(p, dos_path)) return true;
    std::string path = path_text(dos_path);
    for (const regex_t* r : request.regexes)
        if (regex_fits(r, path) || (!long_name.empty() && regex_fits(r, long_name))) return true;
    return false;
}

bool record_fits_others(const FindRequest& request, const CatalogRecord& record) {
    std::string path = record_entry(record).path;
    for (const PathPattern& p : request.paths)
        if (path_matches(p, path)) return true;
    std::string text = path_text(path);
    for (const regex_t* r : request.regexes)
        if (regex_fits(r, text)) return true;
    return false;
}

bool index_serves(const FindRequest& request) {
    return !request.label && !request.hash && request.regexes.empty() &&
           (!request.patterns.empty() || !request.paths.empty());
}

IndexState find_with_index(sqlite3* db, const FindRequest& request, const IndexedWrite& write, std::string& error,
                           bool& spill_failed) {
    spill_failed = false;
    FindIndex index;
    IndexState state = open_find_index(db, index, error);
    if (state != IndexState::ready) return state;
    std::vector<bool> changed(index.label_count(), false);
    if (!index.changed.empty()) {
        std::set<std::string> changed_labels(index.changed.begin(), index.changed.end());
        for (uint32_t i = 0; i < changed.size(); ++i) changed[i] = changed_labels.count(index.label(i)) != 0;
    }

    std::vector<uint32_t> blocks;
    if (!candidate_blocks(db, index, alternatives_of(request), blocks, error)) return IndexState::failed;
    Found found{request, index};
    // Each thread decoding blocks matches their names into a part of its own; the parts are taken
    // in turn, in block order.
    unsigned workers = find_workers(blocks.size(), MIN_BLOCKS_PER_WORKER);
    Runs runs{db, request, write, found, error, workers};
    std::vector<Found> parts(workers, Found{request, index});
    auto entry = [&](unsigned worker, const IndexEntry& e) {
        if (changed[e.label]) return;
        Found& part = parts[worker];
        if (e.deep) {
            part.entry(e.label, e.id, e.path, e.long_name);
            return;
        }
        CatalogRecord r{};
        std::memcpy(r.bytes + FIELD_NAME, e.name, 11);
        std::memcpy(r.bytes + FIELD_LABEL, index.labels.data() + e.label * DISK_LABEL_SIZE, DISK_LABEL_SIZE);
        part.record(r, e.id);
    };
    auto batch_done = [&] {
        for (Found& part : parts) {
            for (const RecordItem& h : part.records) {
                found.records.push_back(h);
                if (!runs.bounded()) return false;
            }
            for (const DeepHit& h : part.deep) {
                found.deep.push_back(h);
                if (!runs.bounded()) return false;
            }
            part.records.clear();
            part.deep.clear();
        }
        return true;
    };
    bool whole = read_index_blocks(db, index, blocks, workers, entry, batch_done, error) &&
                 read_changed_labels(db, index.changed, found, [&] { return runs.bounded(); }, error) && runs.finish();
    spill_failed = runs.spill_failed;
    return whole ? IndexState::ready : IndexState::failed;
}
