#include "find_indexed.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "deep_text.h"
#include "find_threads.h"
#include "record_entry.h"
#include "sql_rows.h"

namespace {

// The fewest blocks worth a thread of their own.
constexpr size_t MIN_BLOCKS_PER_WORKER = 4;

// Fewer items than this are sorted on one thread.
constexpr size_t SORTED_ALONE = 1 << 16;

// The items in the order of `less` (which orders all of them, no two equal), each to `take`:
// sorted on up to `workers` threads, each a run of them, and the runs merged as they are taken
// (no copy of the items is made).
template <typename T, typename Less, typename Take>
void sort_on_threads(std::vector<T>& items, unsigned workers, Less less, Take take) {
    size_t n = items.size();
    if (workers < 2 || n < SORTED_ALONE) {
        std::sort(items.begin(), items.end(), less);
        for (const T& item : items) take(item);
        return;
    }
    std::vector<size_t> next, ends;  // run r: [next[r], ends[r]) is left to take
    for (unsigned w = 0; w < workers; ++w) {
        next.push_back(n * w / workers);
        ends.push_back(n * (w + 1) / workers);
    }
    auto at = [&](size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
    run_on_workers(workers, [&](unsigned w) { std::sort(at(next[w]), at(ends[w]), less); });
    // A heap of the runs, the one whose next item comes first on top.
    auto later = [&](size_t a, size_t b) { return less(items[next[b]], items[next[a]]); };
    std::vector<size_t> runs;
    for (size_t r = 0; r < workers; ++r)
        if (next[r] < ends[r]) runs.push_back(r);
    std::make_heap(runs.begin(), runs.end(), later);
    while (!runs.empty()) {
        std::pop_heap(runs.begin(), runs.end(), later);
        size_t r = runs.back();
        take(items[next[r]++]);
        if (next[r] < ends[r]) std::push_heap(runs.begin(), runs.end(), later);
        else runs.pop_back();
    }
}

bool regex_fits(const regex_t* regex, const std::string& text) { return regexec(regex, text.c_str(), 0, nullptr, 0) == 0; }

// A record found: the walk it is shown in (a name pattern's index, or the patterns' number for
// the records fitting only a path), its key value in that walk's key path, and its id.
struct RecordHit {
    uint64_t key[3];  // the key's bytes as big-endian numbers (the last two bytes zero), which
                      // order as the bytes do
    int64_t id;
    uint32_t walk;
    uint32_t place;   // in id order
};

// Bytes as big-endian numbers, 8 a number, ordering as memcmp orders the bytes.
void key_words(const uint8_t key[CATALOG_KEY_LENGTH], uint64_t words[3]) {
    for (int w = 0; w < 3; ++w) {
        words[w] = 0;
        for (int k = 0; k < 8; ++k) {
            int at = w * 8 + k;
            words[w] = words[w] << 8 | (at < CATALOG_KEY_LENGTH ? key[at] : 0);
        }
    }
}

// A deep entry found: its label as a number that orders as the labels do (see rank_labels).
struct DeepHit {
    uint32_t label;
    int64_t id;
};

// The key value of the walk's key path, as the engine orders that walk.
void key_of(const FindRequest& request, size_t walk, const CatalogRecord& record, uint8_t key[CATALOG_KEY_LENGTH]) {
    const uint8_t* r = record.bytes;
    bool by_extension = walk < request.patterns.size() &&
                        key_range_for(request.patterns[walk], nullptr).key_number == KEY_EXT_NAME_LABEL;
    if (by_extension) {
        std::memcpy(key, r + FIELD_EXTENSION, 3);
        std::memcpy(key + 3, r + FIELD_NAME, 8);
    } else {
        std::memcpy(key, r + FIELD_NAME, 11);
    }
    std::memcpy(key + 11, r + FIELD_LABEL, DISK_LABEL_SIZE);
}

struct Found {
    const FindRequest& request;
    const FindIndex& index;  // whose label ordinals the hits carry
    std::vector<std::u32string> words = folded_words(request);
    std::vector<RecordHit> records = {};
    std::vector<DeepHit> deep = {};

    void record(const CatalogRecord& r, int64_t id) {
        size_t walk = 0;
        while (walk < request.patterns.size() && !entry_matches(request.patterns[walk], nullptr, r)) ++walk;
        bool others = !request.paths.empty() || !request.regexes.empty();
        if (walk == request.patterns.size() && (!others || !record_fits_others(request, r))) return;
        RecordHit& hit = records.emplace_back();
        hit.walk = static_cast<uint32_t>(walk);
        uint8_t key[CATALOG_KEY_LENGTH];
        key_of(request, walk, r, key);
        key_words(key, hit.key);
        hit.id = id;
    }
    // The labels of `deep`: the index's by ordinal, then those of changed labels (`extra`).
    std::vector<std::string> extra = {};
    std::string label(uint32_t ordinal) const {
        return ordinal < index.label_count() ? index.label(ordinal) : extra[ordinal - index.label_count()];
    }
    void entry(uint32_t label, int64_t id, const std::string& path, const std::string& long_name) {
        if (deep_entry_fits(request, words, path, long_name)) deep.push_back({label, id});
    }
    // The deep hits in label order (as bytes, as SQLite orders blobs), then rowid order; only the
    // labels of hits are ranked.
    void sort_deep() {
        std::vector<uint32_t> used;
        for (const DeepHit& h : deep) used.push_back(h.label);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        std::vector<std::string> bytes;
        for (uint32_t ordinal : used) bytes.push_back(label(ordinal));
        std::vector<uint32_t> order(used.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return bytes[a] < bytes[b]; });
        std::unordered_map<uint32_t, uint32_t> rank;
        for (uint32_t r = 0; r < order.size(); ++r) rank[used[order[r]]] = r;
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
// unless it is a disk read whole, and its deep rows.
bool read_changed_labels(sqlite3* db, const std::vector<std::string>& labels, Found& found, std::string& error) {
    SqlStatement whole, records, entries;
    if (!prepare_sql(db, "SELECT 1 FROM deep_disks WHERE label = ?1", whole, error) ||
        !prepare_sql(db, "SELECT id, data FROM records WHERE key0 = ?1", records, error) ||
        !prepare_sql(db, "SELECT rowid, path, long_name FROM deep_entries WHERE label = ?1", entries, error))
        return false;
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
            }
            if (rc != SQLITE_DONE) return failed();
        }
        if (label.size() != DISK_LABEL_SIZE) continue;
        uint32_t ordinal = static_cast<uint32_t>(found.index.label_count() + found.extra.size());
        found.extra.push_back(label);
        while ((rc = sqlite3_step(entries.handle)) == SQLITE_ROW)
            found.entry(ordinal, sqlite3_column_int64(entries.handle, 0), column_bytes(entries.handle, 1),
                        column_bytes(entries.handle, 2));
        if (rc != SQLITE_DONE) return failed();
    }
    return true;
}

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

IndexState find_with_index(sqlite3* db, const FindRequest& request, IndexedHits& hits, std::string& error,
                           const std::function<void()>& records_known) {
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
            found.records.insert(found.records.end(), part.records.begin(), part.records.end());
            found.deep.insert(found.deep.end(), part.deep.begin(), part.deep.end());
            part.records.clear();
            part.deep.clear();
        }
    };
    if (!read_index_blocks(db, index, blocks, workers, entry, batch_done, error)) return IndexState::failed;
    if (!read_changed_labels(db, index.changed, found, error)) return IndexState::failed;

    // The blocks give their records in id order; only a changed label's come later.
    auto by_id = [](const RecordHit& a, const RecordHit& b) { return a.id < b.id; };
    if (!std::is_sorted(found.records.begin(), found.records.end(), by_id))
        std::sort(found.records.begin(), found.records.end(), by_id);
    hits = IndexedHits{};
    hits.names = index.names_at_most();
    for (size_t i = 0; i < found.records.size(); ++i) {
        found.records[i].place = static_cast<uint32_t>(i);
        hits.records.push_back(found.records[i].id);
    }
    records_known();
    sort_on_threads(found.records, workers, [](const RecordHit& a, const RecordHit& b) {
        if (a.walk != b.walk) return a.walk < b.walk;
        for (int w = 0; w < 3; ++w)
            if (a.key[w] != b.key[w]) return a.key[w] < b.key[w];
        return a.id < b.id;
    }, [&](const RecordHit& h) { hits.record_order.push_back(h.place); });
    found.sort_deep();
    for (size_t i = 0; i < found.deep.size(); ++i) {
        hits.deep.push_back(found.deep[i].id);
        if (i + 1 == found.deep.size() || found.deep[i + 1].label != found.deep[i].label) hits.deep_label_ends.push_back(i + 1);
    }
    return IndexState::ready;
}
