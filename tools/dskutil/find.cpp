#include "find.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "catalog.h"
#include "commands.h"
#include "deep_disk.h"
#include "deep_schema.h"
#include "deep_text.h"
#include "find_indexed.h"
#include "find_records.h"
#include "find_threads.h"
#include "labels.h"
#include "options.h"
#include "output.h"
#include "record_entry.h"
#include "shown.h"
#include "sql_statement.h"
#include "text.h"
#include "platform/engine/record_engine_database.h"
#include "report/entry_format.h"

namespace {

// As grep: 1 says only that nothing matched, so trouble of any kind is 2.
constexpr int EXIT_TROUBLE = 2;

constexpr const char* HELP =
    "Usage: dskutil find [--label=LABEL] [--regex] [--hash=VALUE] [--format=text|csv|json]\n"
    "                    [--catalog=PATH] PATTERN...\n"
    "Lists the catalogued entries that fit one of the patterns, one line each.\n"
    "\n"
    "A PATTERN is a DOS pattern: * and ? are the wildcards, as DOS reads them; letters match in\n"
    "either case. *.* is every entry, * only those without an extension. It is matched against\n"
    "NAME.EXT and, on disks read whole, also against the long name, where * stands for any\n"
    "characters and ? for one (letters in either case). A PATTERN with a \\ or / is a path,\n"
    "anchored at the root: GAMES/*.EXE and \\GAMES\\*.EXE alike are the .EXE files of the\n"
    "directory GAMES in the root, each level a DOS pattern of the short name.\n"
    "\n"
    "Disks read whole are searched in every directory; root-only disks through their records.\n"
    "A line gives the label, the name (for a disk read whole the full path), size, date, time\n"
    "and attributes; a line of a disk read whole gives its attributes (R H S D A, - for none)\n"
    "and then its long name when it has one.\n"
    "\n"
    "  --label=LABEL   only the entries of the disk with that label (in either case)\n"
    "  --regex         the PATTERNs are POSIX extended regular expressions (regcomp, letters in\n"
    "                  either case), each matched anywhere in the full path (\\GAMES\\DOOM.EXE;\n"
    "                  \\NAME.EXT for a root-only disk) or in the long name\n"
    "  --hash=VALUE    only files with that content: 64 hex digits are a SHA-256, 8 a CRC-32\n"
    "                  (disks read whole with hashes only); PATTERNs may then be left out\n"
    "  --format=FORMAT text (default); csv, with a header row and CR LF line ends; or json, one\n"
    "                  array of objects. Both give label, path, long_name, size, date, time,\n"
    "                  attributes, crc32 and sha256 (empty or null where unknown)\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when something matched, 1 when nothing did, 2 for wrong usage or a\n"
    "catalogue that cannot be read.\n";

char* two_blanks(char* at) {
    *at++ = ' ';
    *at++ = ' ';
    return at;
}

// Blanks after `characters` up to `width`.
char* pad_to(char* at, size_t characters, size_t width) {
    for (; characters < width; ++characters) *at++ = ' ';
    return at;
}

// LABEL  NAME.EXT  size  date  time  attributes, in columns; built in a buffer of its own and
// appended once, as a large find writes a line for each of a million records.
void append_entry_line(std::string& out, const CatalogRecord& record) {
    EntryValues v = entry_values(record);
    // Glyphs of up to 3 bytes, then the columns: blanks, the size, the date, the time, attributes.
    char line[3 * (DISK_LABEL_SIZE + 12) + 4 * 2 + 10 + 2 * ISO_TEXT_ROOM + 2 + 3 + 1];
    size_t characters = 0, extension = 0;
    char* at = put_cp437(line, v.label, characters);
    at = put_cp437(two_blanks(pad_to(at, characters, DISK_LABEL_SIZE)), v.name, characters);
    *at = '.';  // no extension, no dot
    at = put_cp437(at + 1, v.extension, extension);
    if (extension == 0) --at;
    at = pad_to(at, characters + (extension > 0 ? extension + 1 : 0), 12);
    at = put_filled(two_blanks(at), v.size, 10, ' ');
    at = put_iso_date(two_blanks(at), v);
    at = put_iso_time(two_blanks(at), v);
    if (v.attributes[0] != '\0') {
        at = two_blanks(at);
        for (const char* a = v.attributes; *a != '\0';) *at++ = *a++;
    }
    *at++ = '\n';
    out.append(line, static_cast<size_t>(at - line));
}

// One entry found, as CSV and JSON give it (and the text line of a disk read whole).
struct Hit {
    std::string label;  // UTF-8, without its trailing blanks
    DeepEntry entry;    // its path in code page 437, as the disk has it
};

// 2021-03-04 and 05:06:08; the date is empty for CSV and JSON when it names no day (month 0 or
// above 12, day 0).
std::string date_text(const DeepEntry& e, bool only_valid) {
    unsigned month = (e.date >> 5) & 15, day = e.date & 31;
    if (only_valid && (month == 0 || month > 12 || day == 0)) return "";
    return dos_time_text(e.date, e.time).substr(0, 10);
}

std::string time_text(const DeepEntry& e) { return dos_time_text(e.date, e.time).substr(11); }

std::string crc_text(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

// Two digits of a DOS date or time field (each below 100).
void put_two_digits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// LABEL  \PATH  size  date  time  attributes  long name; the date and time as dos_time_text
// gives them (apart), written in place.
void append_deep_line(std::string& out, const Hit& hit) {
    const DeepEntry& e = hit.entry;
    append_padded(out, hit.label, DISK_LABEL_SIZE);
    out += "  ";
    append_cp437(out, e.path.c_str());
    out += "  ";
    append_decimal(out, e.size);
    char when[] = "  YYYY-MM-DD  hh:mm:ss";
    unsigned year = 1980u + (e.date >> 9);
    put_two_digits(when + 2, year / 100);
    put_two_digits(when + 4, year % 100);
    put_two_digits(when + 7, (e.date >> 5) & 15u);
    put_two_digits(when + 10, e.date & 31u);
    put_two_digits(when + 14, e.time >> 11);
    put_two_digits(when + 17, (e.time >> 5) & 63u);
    put_two_digits(when + 20, (e.time & 31u) * 2);
    out.append(when, sizeof when - 1);
    out += "  ";
    out += attribute_letters(e.attributes);
    if (!e.long_name.empty()) {
        out += "  ";
        out += shown(e.long_name.c_str());
    }
    out += '\n';
}

void append_csv_hit(std::string& out, const Hit& hit) {
    const DeepEntry& e = hit.entry;
    const std::string fields[] = {hit.label,
                                  path_text(e.path),
                                  e.long_name,
                                  std::to_string(e.size),
                                  date_text(e, true),
                                  time_text(e),
                                  attribute_letters(e.attributes),
                                  e.hashed || e.crc32_only ? crc_text(e.crc32) : "",
                                  e.hashed ? sha256_text(e.sha256) : ""};
    for (const std::string& field : fields) {
        if (&field != fields) out += ',';
        append_csv_field(out, field);
    }
    out += "\r\n";
}

void append_json_hit(std::string& out, const Hit& hit) {
    auto member = [&](const char* name, const std::string& text, bool null) {
        out += out.back() == '{' ? "\"" : ",\"";
        out += name;
        out += "\":";
        if (null) out += "null";
        else append_json_string(out, text);
    };
    const DeepEntry& e = hit.entry;
    out += '{';
    member("label", hit.label, false);
    member("path", path_text(e.path), false);
    member("long_name", e.long_name, e.long_name.empty());
    out += ",\"size\":" + std::to_string(e.size);
    std::string date = date_text(e, true);
    member("date", date, date.empty());
    member("time", time_text(e), false);
    member("attributes", attribute_letters(e.attributes), false);
    member("crc32", e.hashed || e.crc32_only ? crc_text(e.crc32) : "", !e.hashed && !e.crc32_only);
    member("sha256", e.hashed ? sha256_text(e.sha256) : "", !e.hashed);
    out += '}';
}

// Where the hits go, in the request's format: gathered in one buffer and written in large pieces.
struct Output {
    FindFormat format;
    std::FILE* out;
    long found = 0;
    std::string buffer = {};
    bool spill_failed = false;  // the temporary file for sorting the hits failed
    // The texts of the runs of records formatted apart, and their counts (see write_records),
    // kept from piece to piece.
    std::vector<std::string> texts = {};
    std::vector<long> counts = {};
};

constexpr size_t OUTPUT_PIECE = 1 << 20;

void flush_output(Output& o) {
    std::fwrite(o.buffer.data(), 1, o.buffer.size(), o.out);
    o.buffer.clear();
}

// After each hit: the buffer is written out once it holds a piece.
void hit_done(Output& o) {
    ++o.found;
    if (o.buffer.size() >= OUTPUT_PIECE) flush_output(o);
}

void write_text(Output& o, const char* text) { o.buffer += text; }

// A hit in `format`; in JSON the first of all has no comma before it.
void append_hit(std::string& out, FindFormat format, const Hit& hit, bool first) {
    if (format == FindFormat::text) append_deep_line(out, hit);
    else if (format == FindFormat::csv) append_csv_hit(out, hit);
    else {
        out += first ? "\n" : ",\n";
        append_json_hit(out, hit);
    }
}

void append_record(std::string& out, FindFormat format, const CatalogRecord& record, bool first) {
    if (format == FindFormat::text) append_entry_line(out, record);
    else append_hit(out, format, Hit{label_text(record.bytes + FIELD_LABEL), record_entry(record)}, first);
}

void write_hit(Output& o, const Hit& hit) {
    append_hit(o.buffer, o.format, hit, o.found == 0);
    hit_done(o);
}

void write_record(Output& o, const CatalogRecord& record) {
    append_record(o.buffer, o.format, record, o.found == 0);
    hit_done(o);
}

// The texts of runs of hits formatted apart (each its first JSON object as the first of all), in turn.
void write_runs(Output& o, const std::vector<std::string>& texts, const std::vector<long>& counts) {
    for (size_t w = 0; w < texts.size(); ++w) {
        if (counts[w] == 0) continue;
        // A run's first JSON object came without the comma that the hits before it call for.
        if (o.format == FindFormat::json && o.found > 0) o.buffer += ',';
        // A run is a large piece already: written as it stands, after what the buffer holds.
        flush_output(o);
        std::fwrite(texts[w].data(), 1, texts[w].size(), o.out);
        o.found += counts[w];
    }
}

// Records formatted by a thread between two hand-overs, and the fewest worth a thread.
constexpr size_t RECORDS_PER_WORKER = 8192;
constexpr size_t FEWEST_RECORDS_PER_WORKER = 1024;

// The records, a piece at a time: each of the workers formats its own run of the piece, and
// their texts are written in turn.
void write_records(Output& o, const std::vector<CatalogRecord>& records) {
    unsigned workers = find_workers(records.size(), FEWEST_RECORDS_PER_WORKER);
    std::vector<std::string>& texts = o.texts;
    std::vector<long>& counts = o.counts;
    texts.resize(workers);
    counts.assign(workers, 0);
    const size_t piece = workers * RECORDS_PER_WORKER;
    for (size_t from = 0; from < records.size(); from += piece) {
        size_t to = std::min(records.size(), from + piece);
        auto format_run = [&](unsigned w) {
            // The text and count are the thread's own while it writes them: texts[w] and counts[w]
            // share their cache lines with the other threads' ones.
            std::string text;
            text.swap(texts[w]);
            text.clear();
            long count = 0;
            size_t begin = from + (to - from) * w / workers, end = from + (to - from) * (w + 1) / workers;
            for (size_t k = begin; k < end; ++k) append_record(text, o.format, records[k], count++ == 0);
            texts[w].swap(text);
            counts[w] = count;
        };
        run_on_workers(workers, format_run);
        write_runs(o, texts, counts);
    }
}

using LabelSet = std::set<std::string>;  // DiskLabels of the disks read whole, 11 bytes each

bool of_deep_disk(const LabelSet& deep, const CatalogRecord& record) {
    return deep.count(std::string(reinterpret_cast<const char*>(record.bytes + FIELD_LABEL), DISK_LABEL_SIZE)) != 0;
}

// Writes the records of the walk for `patterns[p]` on one disk (`label`) or on all (nullptr) that
// no earlier pattern has shown, leaving out disks read whole; false when a read failed.
bool find_in_walk(uint8_t* position_block, const FindRequest& request, size_t p, const char* label,
                  const LabelSet& deep, Output& o) {
    const uint8_t* pattern = request.patterns[p];
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range = key_range_for(pattern, label);
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        if (!entry_matches(pattern, label, walk.record) || of_deep_disk(deep, walk.record)) continue;
        bool earlier = false;
        for (size_t q = 0; q < p && !earlier; ++q) earlier = entry_matches(request.patterns[q], label, walk.record);
        if (!earlier) write_record(o, walk.record);
    }
    return walk_ended_well(walk);
}

// The records that fit a path pattern or a regular expression and no name pattern: one walk
// over the disk (or all); false when a read failed.
bool find_others_in_walk(uint8_t* position_block, const FindRequest& request, const char* label, const LabelSet& deep,
                         Output& o) {
    uint8_t every[PATTERN_LENGTH];
    parse_find_pattern("*.*", every);
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range = key_range_for(every, label);
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        if (!entry_matches(every, label, walk.record) || of_deep_disk(deep, walk.record)) continue;
        bool named = false;
        for (size_t q = 0; q < request.patterns.size() && !named; ++q)
            named = entry_matches(request.patterns[q], label, walk.record);
        if (!named && record_fits_others(request, walk.record)) write_record(o, walk.record);
    }
    return walk_ended_well(walk);
}

// Into `text`, whose room is kept from row to row.
void assign_column_text(sqlite3_stmt* st, int column, std::string& text) {
    const unsigned char* bytes = sqlite3_column_text(st, column);
    if (bytes) text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(st, column)));
    else text.clear();
}

std::string column_text(sqlite3_stmt* st, int column) {
    std::string text;
    assign_column_text(st, column, text);
    return text;
}

// The text of the last DiskLabel read, as rows come a disk at a time.
struct LabelText {
    std::string bytes, text;
    const std::string& of(const void* label) {
        if (bytes.size() != DISK_LABEL_SIZE || std::memcmp(bytes.data(), label, DISK_LABEL_SIZE) != 0) {
            bytes.assign(static_cast<const char*>(label), DISK_LABEL_SIZE);
            text = label_text(label);
        }
        return text;
    }
};

// A row of DEEP_COLUMNS as a hit, into `hit` as it was (its strings keep their room); false when
// its label is not 11 bytes.
constexpr const char* DEEP_COLUMNS = "label, path, long_name, attributes, size, date, time, crc32, sha256";
bool hit_of_row(sqlite3_stmt* st, LabelText& labels, Hit& hit) {
    if (sqlite3_column_bytes(st, 0) != DISK_LABEL_SIZE) return false;
    hit.label = labels.of(sqlite3_column_blob(st, 0));
    DeepEntry& e = hit.entry;
    assign_column_text(st, 1, e.path);
    assign_column_text(st, 2, e.long_name);
    e.attributes = static_cast<uint8_t>(sqlite3_column_int(st, 3));
    e.size = static_cast<uint32_t>(sqlite3_column_int64(st, 4));
    e.date = static_cast<uint16_t>(sqlite3_column_int(st, 5));
    e.time = static_cast<uint16_t>(sqlite3_column_int(st, 6));
    // An archive member that was not unpacked keeps the CRC-32 its archive stores, and no SHA-256.
    bool has_crc = sqlite3_column_type(st, 7) == SQLITE_INTEGER;
    e.hashed = has_crc && sqlite3_column_bytes(st, 8) == SHA256_SIZE;
    e.crc32_only = has_crc && !e.hashed;
    e.crc32 = has_crc ? static_cast<uint32_t>(sqlite3_column_int64(st, 7)) : 0;
    if (e.hashed) std::memcpy(e.sha256, sqlite3_column_blob(st, 8), SHA256_SIZE);
    return true;
}

// Writes the deep entries of the disk `label` (11 bytes; nullptr: every disk read whole) that fit.
bool find_deep_entries(sqlite3* db, const FindRequest& request, const char* label, Output& o, std::string& error) {
    // Only fixed pieces make the SQL text (a label's own condition lets its index serve); values are bound.
    std::string sql = std::string("SELECT ") + DEEP_COLUMNS + " FROM deep_entries WHERE 1";
    if (label) sql += " AND label = ?1";
    if (request.hash) sql += request.hash->sha256 ? " AND sha256 = ?2" : " AND crc32 = ?2";
    sql += " ORDER BY label, rowid";
    SqlStatement st;
    if (!prepare_sql(db, sql.c_str(), st, error)) return false;
    if (label) sqlite3_bind_blob(st.handle, 1, label, DISK_LABEL_SIZE, SQLITE_STATIC);
    if (request.hash && request.hash->sha256) sqlite3_bind_blob(st.handle, 2, request.hash->digest, SHA256_SIZE, SQLITE_STATIC);
    if (request.hash && !request.hash->sha256) sqlite3_bind_int64(st.handle, 2, request.hash->crc32);
    std::vector<std::u32string> words = folded_words(request);
    int rc;
    LabelText labels;
    Hit hit{};
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        if (!deep_entry_fits(request, words, column_text(st.handle, 1), column_text(st.handle, 2))) continue;
        if (!hit_of_row(st.handle, labels, hit)) continue;  // not a row deep_store writes
        write_hit(o, hit);
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// The labels of the disks read whole; false, with the reason, when the deep tables cannot be read
// (a catalogue without them has none: it is never upgraded by a read).
bool read_deep_labels(sqlite3* db, bool& present, LabelSet& labels, std::string& error) {
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    present = state == DeepSchema::current;
    if (state == DeepSchema::missing) return true;
    if (!present) return false;
    SqlStatement st;
    if (!prepare_sql(db, "SELECT label FROM deep_disks", st, error)) return false;
    int rc;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW)
        labels.emplace(static_cast<const char*>(sqlite3_column_blob(st.handle, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(st.handle, 0)));
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

// A label's deep hits (`ids`, rising): each by its rowid (`entry`), or in one pass over the
// stretch of rowids they lie in (`stretch`) when they are a good share of it; each row to
// `write_row`.
template <typename Step, typename Write>
bool read_deep_hits(sqlite3* db, const int64_t* ids, size_t count, sqlite3_stmt* entry, sqlite3_stmt* stretch, Step step,
                    Write write_row, std::string& error) {
    int64_t first = ids[0], last = ids[count - 1];
    if (static_cast<uint64_t>(last - first) >= 4 * count) {
        for (size_t i = 0; i < count; ++i)
            if (!step(entry, ids[i], write_row)) return false;
        return true;
    }
    sqlite3_bind_int64(stretch, 1, first);
    sqlite3_bind_int64(stretch, 2, last);
    size_t i = 0;
    int rc = SQLITE_DONE;
    while (i < count && (rc = sqlite3_step(stretch)) == SQLITE_ROW) {
        int64_t id = sqlite3_column_int64(stretch, 9);
        while (i < count && ids[i] < id) ++i;
        if (i < count && ids[i] == id) {
            write_row(stretch);
            ++i;
        }
    }
    sqlite3_reset(stretch);
    if (i < count && rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Rows read a batch at a time: while threads format one batch (each its own run of it), the next
// is read from the statement. Hits are copied into the batch's places, whose strings keep their
// room from batch to batch.
struct RowBatches {
    static constexpr size_t ROWS_PER_WORKER = 2048;
    // Spelled out for optional's emplace: compilers without C++20's parenthesized aggregate
    // initialization (clang before 16) cannot make an aggregate there.
    RowBatches(Output& out, unsigned worker_count, size_t row_count) : o(out), workers(worker_count), rows(row_count) {}
    Output& o;
    unsigned workers;
    size_t rows;  // all there are to read
    size_t size = std::clamp<size_t>(rows, 1, workers * ROWS_PER_WORKER);
    std::vector<Hit> hits[2] = {std::vector<Hit>(size), std::vector<Hit>(size)};
    size_t filled = 0;
    int current = 0;
    std::vector<std::string> texts[2] = {std::vector<std::string>(workers), std::vector<std::string>(workers)};
    std::vector<long> counts[2] = {std::vector<long>(workers), std::vector<long>(workers)};
    std::vector<std::thread> running = {};
    int formatting = -1;  // the batch the threads format

    Hit& place() { return hits[current][filled]; }
    void added() {
        if (++filled == size) hand_over();
    }
    void format_run(int batch, size_t count, unsigned w) {
        std::string& text = texts[batch][w];
        text.clear();
        counts[batch][w] = 0;
        for (size_t i = count * w / workers; i < count * (w + 1) / workers; ++i)
            append_hit(text, o.format, hits[batch][i], counts[batch][w]++ == 0);
    }
    // The batch formatted before is written; the current one goes to the threads.
    void hand_over() {
        finish();
        if (filled == 0) return;
        formatting = current;
        for (unsigned w = 0; w < workers; ++w) {
            if (workers == 1) format_run(current, filled, w);
            else start_or_run(running, [this, batch = current, rows = filled, w] { format_run(batch, rows, w); });
        }
        current ^= 1;
        filled = 0;
    }
    void finish() {
        for (std::thread& t : running) t.join();
        running.clear();
        if (formatting >= 0) write_runs(o, texts[formatting], counts[formatting]);
        formatting = -1;
    }
    ~RowBatches() {
        for (std::thread& t : running) t.join();
    }
};

constexpr size_t FEWEST_ROWS_PER_WORKER = 1024;

// Writes the index's hits as find_with_index hands them: the records in find's order, then the
// deep rows, each read by its id; false when a read failed.
IndexState write_indexed(sqlite3* db, const FindRequest& request, Output& o, std::string& error) {
    SqlStatement entry, stretch;
    std::optional<RowBatches> batches;
    LabelText labels;
    auto write_row = [&](sqlite3_stmt* st) {
        if (hit_of_row(st, labels, batches->place())) batches->added();
    };
    IndexedWrite write;
    write.records = [&](const std::vector<CatalogRecord>& records) { write_records(o, records); };
    write.deep_begin = [&](size_t hits, std::string& reason) {
        batches.emplace(o, find_workers(hits, FEWEST_ROWS_PER_WORKER), hits);
        // A disk's rows were stored together: a label's hits are mostly one stretch of rowids,
        // read in one pass when they are a good share of it.
        return prepare_sql(db, (std::string("SELECT ") + DEEP_COLUMNS + " FROM deep_entries WHERE rowid = ?1").c_str(),
                           entry, reason) &&
               prepare_sql(db,
                           (std::string("SELECT ") + DEEP_COLUMNS +
                            ", rowid FROM deep_entries WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid").c_str(),
                           stretch, reason);
    };
    write.deep_label = [&](const int64_t* ids, size_t count, std::string& reason) {
        auto step = [&](sqlite3_stmt* st, int64_t id, auto use) { return step_by_id(db, st, id, use, reason); };
        return read_deep_hits(db, ids, count, entry.handle, stretch.handle, step, write_row, reason);
    };
    IndexState state = find_with_index(db, request, write, error, o.spill_failed);
    // The rows read before a failure are written all the same.
    if (batches) {
        batches->hand_over();
        batches->finish();
    }
    return state;
}

bool find_all(uint8_t* position_block, const FindRequest& request, Output& o, std::string& error) {
    bool present = false;
    LabelSet deep;
    sqlite3* db = pc::engine_database(position_block);
    if (db && index_serves(request)) {
        // One read transaction: the index, the changed labels and the rows it names are of one
        // moment, and the file is locked once rather than for every row.
        bool own = sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        IndexState state = write_indexed(db, request, o, error);
        if (own) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (state != IndexState::absent) return state == IndexState::ready;
    }
    if (db && !read_deep_labels(db, present, deep, error)) return false;
    // A label picks the disks whose labels are alike to it; each is then read by its own key range.
    std::vector<std::string> labels;
    if (request.label && !catalogued_labels_alike(position_block, request.label, labels)) return false;
    std::vector<const char*> disks;  // nullptr: all
    if (request.label)
        for (const std::string& label : labels) disks.push_back(label.c_str());
    else
        disks.push_back(nullptr);

    if (!request.hash) {  // records carry no content hashes
        for (size_t p = 0; p < request.patterns.size(); ++p)
            for (const char* label : disks)
                if (!find_in_walk(position_block, request, p, label, deep, o)) return false;
        if (!request.paths.empty() || !request.regexes.empty())
            for (const char* label : disks)
                if (!find_others_in_walk(position_block, request, label, deep, o)) return false;
    }
    if (present)
        for (const char* label : disks)
            if (!find_deep_entries(db, request, label, o, error)) return false;
    return true;
}

}  // namespace

long find_entries(uint8_t* position_block, const FindRequest& request, std::FILE* out, std::string* error) {
    Output o{request.format, out};
    if (o.format == FindFormat::csv) write_text(o, "label,path,long_name,size,date,time,attributes,crc32,sha256\r\n");
    if (o.format == FindFormat::json) write_text(o, "[");
    std::string reason;
    bool whole = find_all(position_block, request, o, reason);
    if (error) *error = reason;
    // Hits that could not be sorted leave the array open: what was written is not all there is.
    if (o.format == FindFormat::json && !o.spill_failed) write_text(o, o.found == 0 ? "]\n" : "\n]\n");
    flush_output(o);
    return whole ? o.found : o.spill_failed ? FIND_SPILL_FAILED : -1;
}

namespace {

struct Regexes {
    std::vector<regex_t> compiled;
    ~Regexes() {
        for (regex_t& r : compiled) regfree(&r);
    }
};

}  // namespace

int run_find(int argc, char** argv) {
    Option options[] = {{"label", "LABEL", false, nullptr},  {"catalog", "PATH", false, nullptr},
                        {"regex", nullptr, false, nullptr},  {"hash", "VALUE", false, nullptr},
                        {"format", "FORMAT", false, nullptr}};
    CommandWords words{"find", HELP, options, 5, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    ContentHash hash;
    if (options[3].given && !parse_content_hash(options[3].value, hash))
        return usage_error("find", "%s is not a hash (64 hex digits for SHA-256, 8 for CRC-32)",
                           quoted(options[3].value).c_str());
    if (words.operands.empty() && !options[3].given) return usage_error("find", "no PATTERN given");

    FindRequest request{{}, nullptr};
    // The bytes of hits sorted in memory, for the tests of the runs in the temporary file (and a
    // machine short of memory); a number of bytes, else find's own budget.
    if (const char* memory = std::getenv("DSKUTIL_FIND_MEMORY")) {
        char* end = nullptr;
        unsigned long long bytes = std::strtoull(memory, &end, 10);
        if (end != memory && *end == '\0' && bytes > 0 && bytes <= SIZE_MAX) request.memory = static_cast<size_t>(bytes);
    }
    if (options[3].given) request.hash = &hash;
    if (options[4].given) {
        const std::pair<const char*, FindFormat> FORMATS[] = {
            {"text", FindFormat::text}, {"csv", FindFormat::csv}, {"json", FindFormat::json}};
        bool known = false;
        for (auto [name, format] : FORMATS)
            if (std::strcmp(options[4].value, name) == 0) {
                request.format = format;
                known = true;
            }
        if (!known) return usage_error("find", "unknown format %s (text, csv or json)", quoted(options[4].value).c_str());
    }

    std::vector<std::array<uint8_t, PATTERN_LENGTH>> patterns;
    Regexes regexes;
    regexes.compiled.reserve(words.operands.size());
    for (const char* word : words.operands) {
        if (options[2].given) {
            regexes.compiled.emplace_back();
            int rc = regcomp(&regexes.compiled.back(), word, REG_EXTENDED | REG_ICASE | REG_NOSUB);
            if (rc != 0) {
                char reason[256];
                regerror(rc, &regexes.compiled.back(), reason, sizeof reason);
                regexes.compiled.pop_back();
                return usage_error("find", "%s is not a regular expression: %s", quoted(word).c_str(), reason);
            }
            continue;
        }
        if (std::strpbrk(word, "\\/")) {
            request.paths.emplace_back();
            if (!parse_path_pattern(word, request.paths.back()))
                return usage_error("find", "%s is not a pattern of a DOS path", quoted(word).c_str());
            continue;
        }
        patterns.emplace_back();
        if (!parse_find_pattern(word, patterns.back().data()))
            return usage_error("find", "%s is not a pattern of a DOS file name", quoted(word).c_str());
        request.long_names.push_back(word);
    }
    for (const auto& p : patterns) request.patterns.push_back(p.data());
    for (const regex_t& r : regexes.compiled) request.regexes.push_back(&r);
    char label[DISK_LABEL_SIZE + 1];
    if (options[0].given) {
        if (!parse_disk_label(options[0].value, label))
            return usage_error("find", "%s cannot be a disk label (11 characters at most)",
                               quoted(options[0].value).c_str());
        request.label = label;
    }

    Catalog catalog;
    if (!open_catalog("find", option_value(options[1]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    std::string error;
    long found = find_entries(catalog.position_block, request, stdout, &error);
    close_catalog(catalog);
    if (found == FIND_SPILL_FAILED) {
        std::fprintf(stderr, "dskutil find: the entries found could not be sorted: %s\n", shown(error.c_str()).c_str());
        return EXIT_TROUBLE;
    }
    if (found < 0) {
        std::string path = shown(catalog.path.c_str());
        if (error.empty())
            std::fprintf(stderr, "dskutil find: the catalogue %s could not be read to its end\n", path.c_str());
        else
            std::fprintf(stderr, "dskutil find: cannot read the catalogue %s: %s\n", path.c_str(), error.c_str());
        return EXIT_TROUBLE;
    }
    if (!output_written("find")) return EXIT_TROUBLE;
    return found > 0 ? EXIT_DONE : EXIT_FAILED;
}
