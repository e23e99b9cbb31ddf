#include "find_index.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "catalog.h"
#include "deep_schema.h"
#include "sql_statement.h"
#include "disk/catalog_transaction.h"
#include "platform/engine/record_engine_database.h"
#include "store/catalog_record.h"

namespace {

// Names a block holds: small enough that a block read for one name costs little, large enough
// that the lists of blocks stay short.
constexpr size_t BLOCK_ENTRIES = 64;
// The index is built again once this many labels plus an eighth of those it covers have changed.
constexpr int64_t CHANGED_LABELS_ALLOWED = 64;

// A block's bytes before compression: for each entry its kind, its id as the difference to the
// previous id of that kind, its label's ordinal, then a record's 11 name bytes or a deep entry's
// path and long name, each as its length and its bytes. Numbers are LEB128 varints.
enum EntryKind : uint8_t { KIND_RECORD = 0, KIND_DEEP = 1 };

void put_varint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

bool get_varint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        uint8_t b = *p++;
        value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool get_text(const uint8_t*& p, const uint8_t* end, std::string& text) {
    uint64_t length;
    if (!get_varint(p, end, length) || length > static_cast<uint64_t>(end - p)) return false;
    text.assign(reinterpret_cast<const char*>(p), length);
    p += length;
    return true;
}

bool run_sql(sqlite3* db, const char* sql, std::string& error) {
    SqlStatement st;
    return prepare_sql(db, sql, st, error) && step_done(db, st, error);
}

template <typename Row>
bool each_row(sqlite3* db, const char* sql, std::string& error, Row row) {
    SqlStatement st;
    if (!prepare_sql(db, sql, st, error)) return false;
    int rc;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) row(st.handle);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

std::string blob_of(sqlite3_stmt* st, int column) {
    const void* bytes = sqlite3_column_blob(st, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(st, column)))
                 : std::string();
}

// Collects entries into blocks, and each block's number under each gram its entries hold.
struct Builder {
    sqlite3* db = nullptr;
    SqlStatement insert_block;
    std::unordered_map<std::string, uint32_t> ordinals;
    std::vector<std::string> labels;
    std::unordered_map<Gram, std::vector<uint32_t>> postings;
    std::string raw;
    std::vector<Gram> grams;
    size_t in_block = 0;
    uint32_t block = 0;
    int64_t last_id[2] = {0, 0};

    uint32_t ordinal(const std::string& label) {
        auto [at, fresh] = ordinals.try_emplace(label, static_cast<uint32_t>(labels.size()));
        if (fresh) labels.push_back(label);
        return at->second;
    }

    void begin_entry(EntryKind kind, int64_t id, const std::string& label) {
        raw += static_cast<char>(kind);
        put_varint(raw, static_cast<uint64_t>(id - last_id[kind]));
        last_id[kind] = id;
        put_varint(raw, ordinal(label));
    }

    bool end_entry(std::string& error) { return ++in_block < BLOCK_ENTRIES || flush(error); }

    bool flush(std::string& error) {
        if (in_block == 0) return true;
        uLongf size = compressBound(raw.size());
        std::string packed;
        put_varint(packed, raw.size());
        size_t head = packed.size();
        packed.resize(head + size);
        if (compress2(reinterpret_cast<Bytef*>(&packed[head]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      raw.size(), Z_BEST_SPEED) != Z_OK) {
            error = "a block of the index could not be compressed";
            return false;
        }
        packed.resize(head + size);
        sqlite3_bind_int64(insert_block.handle, 1, block);
        sqlite3_bind_blob(insert_block.handle, 2, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
        if (!step_done(db, insert_block, error)) return false;
        std::sort(grams.begin(), grams.end());
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
        for (Gram g : grams) postings[g].push_back(block);
        grams.clear();
        raw.clear();
        in_block = 0;
        last_id[0] = last_id[1] = 0;
        ++block;
        return true;
    }
};

bool write_grams(sqlite3* db, const Builder& b, std::string& error) {
    std::vector<Gram> keys;
    keys.reserve(b.postings.size());
    for (const auto& [gram, list] : b.postings) keys.push_back(gram);
    std::sort(keys.begin(), keys.end());
    SqlStatement st;
    if (!prepare_sql(db, "INSERT INTO find_grams(gram, blocks) VALUES (?1, ?2)", st, error)) return false;
    std::string bytes;
    for (Gram g : keys) {
        bytes.clear();
        uint32_t previous = 0;
        for (uint32_t block : b.postings.at(g)) {
            put_varint(bytes, block - previous);
            previous = block;
        }
        sqlite3_bind_int64(st.handle, 1, g);
        sqlite3_bind_blob(st.handle, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        if (!step_done(db, st, error)) return false;
    }
    return true;
}

bool write_meta(sqlite3* db, const Builder& b, std::string& error) {
    std::string labels;
    for (const std::string& label : b.labels) labels += label;
    SqlStatement meta;
    if (!prepare_sql(db, "INSERT INTO find_meta(blocks, labels) VALUES (?1, ?2)", meta, error)) return false;
    sqlite3_bind_int64(meta.handle, 1, b.block);
    sqlite3_bind_blob(meta.handle, 2, labels.data(), static_cast<int>(labels.size()), SQLITE_STATIC);
    return step_done(db, meta, error);
}

bool read_posting(sqlite3_stmt* st, Gram gram, std::vector<uint32_t>& blocks) {
    blocks.clear();
    sqlite3_bind_int64(st, 1, gram);
    if (sqlite3_step(st) == SQLITE_ROW) {
        const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
        const uint8_t* end = p + sqlite3_column_bytes(st, 0);
        uint64_t block = 0, delta;
        while (p && p < end && get_varint(p, end, delta)) blocks.push_back(static_cast<uint32_t>(block += delta));
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

bool decode_block(const uint8_t* data, size_t size, const FindIndex& index,
                  const std::function<void(const IndexEntry&)>& entry) {
    const uint8_t* end = data + size;
    uint64_t raw_size;
    if (!get_varint(data, end, raw_size) || raw_size > BLOCK_ENTRIES * (32 + 2 * 65536)) return false;
    std::string raw(raw_size, '\0');
    uLongf length = raw_size;
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, data, static_cast<uLong>(end - data)) != Z_OK ||
        length != raw_size)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
    const uint8_t* stop = p + raw.size();
    int64_t last_id[2] = {0, 0};
    IndexEntry e{};
    while (p < stop) {
        uint8_t kind = *p++;
        uint64_t delta, label;
        if (kind > KIND_DEEP || !get_varint(p, stop, delta) || !get_varint(p, stop, label) || label >= index.label_count())
            return false;
        e.deep = kind == KIND_DEEP;
        e.id = last_id[kind] += static_cast<int64_t>(delta);
        e.label = static_cast<uint32_t>(label);
        if (e.deep) {
            if (!get_text(p, stop, e.path) || !get_text(p, stop, e.long_name)) return false;
        } else {
            if (stop - p < 11) return false;
            std::memcpy(e.name, p, 11);
            p += 11;
        }
        entry(e);
    }
    return true;
}

}  // namespace

bool build_find_index(sqlite3* db, std::string& error) {
    for (const char* sql : {"DELETE FROM find_blocks", "DELETE FROM find_grams", "DELETE FROM find_meta",
                            "DELETE FROM find_stale"})
        if (!run_sql(db, sql, error)) return false;
    std::set<std::string> whole;
    if (!each_row(db, "SELECT label FROM deep_disks", error, [&](sqlite3_stmt* st) { whole.insert(blob_of(st, 0)); }))
        return false;
    Builder b;
    b.db = db;
    if (!prepare_sql(db, "INSERT INTO find_blocks(block, entries) VALUES (?1, ?2)", b.insert_block, error)) return false;
    bool written = true;
    // Records of disks read whole are never shown by find: their deep rows are.
    bool read = each_row(db, "SELECT id, data FROM records", error, [&](sqlite3_stmt* st) {
        if (!written || sqlite3_column_bytes(st, 1) < FIELD_LABEL + DISK_LABEL_SIZE) return;
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
        std::string label(reinterpret_cast<const char*>(data + FIELD_LABEL), DISK_LABEL_SIZE);
        if (whole.count(label)) return;
        b.begin_entry(KIND_RECORD, sqlite3_column_int64(st, 0), label);
        b.raw.append(reinterpret_cast<const char*>(data + FIELD_NAME), PATTERN_LENGTH);
        short_name_grams(GramSource::short_name, data + FIELD_NAME, b.grams);
        written = b.end_entry(error);
    });
    if (!read || !written) return false;
    read = each_row(db, "SELECT rowid, label, path, long_name FROM deep_entries", error, [&](sqlite3_stmt* st) {
        if (!written || sqlite3_column_bytes(st, 1) != DISK_LABEL_SIZE) return;
        std::string path = blob_of(st, 2), long_name = blob_of(st, 3);
        b.begin_entry(KIND_DEEP, sqlite3_column_int64(st, 0), blob_of(st, 1));
        put_varint(b.raw, path.size());
        b.raw += path;
        put_varint(b.raw, long_name.size());
        b.raw += long_name;
        path_grams(path, b.grams);
        if (!long_name.empty()) long_name_grams(long_name, b.grams);
        written = b.end_entry(error);
    });
    return read && written && b.flush(error) && write_grams(db, b, error) && write_meta(db, b, error);
}

bool find_index_wanted(sqlite3* db, bool& wanted, std::string& error) {
    int64_t labels = -1, changed = 0;
    bool read = each_row(db, "SELECT length(labels) / 11 FROM find_meta", error,
                         [&](sqlite3_stmt* st) { labels = sqlite3_column_int64(st, 0); }) &&
                each_row(db, "SELECT count(*) FROM find_stale", error,
                         [&](sqlite3_stmt* st) { changed = sqlite3_column_int64(st, 0); });
    wanted = labels < 0 || changed >= CHANGED_LABELS_ALLOWED + labels / 8;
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
    bool done = upgrade_deep_schema(db, error) && find_index_wanted(db, wanted, error) &&
                (!wanted || build_find_index(db, error));
    return finish_catalog_work(position_block, done) && done;
}

IndexState open_find_index(sqlite3* db, FindIndex& index, std::string& error) {
    index = FindIndex{};
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    if (state == DeepSchema::missing || (state == DeepSchema::current && version < FIND_INDEX_SCHEMA_VERSION))
        return IndexState::absent;
    if (state != DeepSchema::current) return IndexState::failed;
    int64_t blocks = -1;
    if (!each_row(db, "SELECT blocks, labels FROM find_meta", error, [&](sqlite3_stmt* st) {
            blocks = sqlite3_column_int64(st, 0);
            index.labels = blob_of(st, 1);
        }) ||
        !each_row(db, "SELECT label FROM find_stale", error,
                  [&](sqlite3_stmt* st) { index.changed.push_back(blob_of(st, 0)); }))
        return IndexState::failed;
    if (blocks < 0) return IndexState::absent;
    if (index.labels.size() % DISK_LABEL_SIZE != 0 || blocks > UINT32_MAX) {
        error = "find's index is damaged";
        return IndexState::failed;
    }
    index.blocks = static_cast<uint32_t>(blocks);
    return IndexState::ready;
}

bool candidate_blocks(sqlite3* db, const FindIndex& index, const std::vector<std::vector<Gram>>& alternatives,
                      std::vector<uint32_t>& blocks, std::string& error) {
    blocks.clear();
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
                found.swap(posting);
            } else {
                both.clear();
                std::set_intersection(found.begin(), found.end(), posting.begin(), posting.end(), std::back_inserter(both));
                found.swap(both);
            }
            if (found.empty()) break;
        }
        both.clear();
        std::set_union(blocks.begin(), blocks.end(), found.begin(), found.end(), std::back_inserter(both));
        blocks.swap(both);
    }
    return true;
}

bool read_index_blocks(sqlite3* db, const FindIndex& index, const std::vector<uint32_t>& blocks,
                       const std::function<void(const IndexEntry&)>& entry, std::string& error) {
    // Most blocks wanted: one pass over the table beats a lookup for each.
    bool scan = blocks.size() * 4 > index.blocks;
    SqlStatement st;
    if (!prepare_sql(db, scan ? "SELECT block, entries FROM find_blocks ORDER BY block"
                              : "SELECT block, entries FROM find_blocks WHERE block = ?1",
                     st, error))
        return false;
    auto decode = [&]() {
        if (decode_block(static_cast<const uint8_t*>(sqlite3_column_blob(st.handle, 1)),
                         static_cast<size_t>(sqlite3_column_bytes(st.handle, 1)), index, entry))
            return true;
        error = "a block of find's index is damaged";
        return false;
    };
    int rc = SQLITE_DONE;
    if (scan) {
        size_t next = 0;
        while (next < blocks.size() && (rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
            int64_t block = sqlite3_column_int64(st.handle, 0);
            while (next < blocks.size() && blocks[next] < block) ++next;
            if (next < blocks.size() && blocks[next] == block && !decode()) return false;
        }
        if (rc == SQLITE_ROW) rc = SQLITE_DONE;
    } else {
        for (uint32_t block : blocks) {
            sqlite3_bind_int64(st.handle, 1, block);
            rc = sqlite3_step(st.handle);
            if (rc == SQLITE_ROW && !decode()) return false;
            if (rc == SQLITE_ROW) rc = sqlite3_step(st.handle);
            sqlite3_reset(st.handle);
            if (rc != SQLITE_DONE) break;
        }
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}
