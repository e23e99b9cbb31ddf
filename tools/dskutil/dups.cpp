// dskutil dups: files catalogued more than once (the same SHA-256, or with --by=name the same
// NAME.EXT, size, date and time), most wasted bytes first; then whole disks that are copies of
// one another (the same image, or the same entries). Only reads; never upgrades.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "commands.h"
#include "deep_schema.h"
#include "deep_text.h"
#include "options.h"
#include "record_entry.h"
#include "output.h"
#include "shown.h"
#include "sql_rows.h"
#include "text.h"
#include "walk.h"
#include "platform/engine/record_engine_database.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil dups [--by=content|name] [--catalog=PATH]\n"
    "Lists the files that the catalogue holds more than once, in groups, the group that wastes\n"
    "the most bytes (size times copies but one) first: a line with the copies, the size, the\n"
    "bytes wasted and the SHA-256 (or the name, date and time), then each copy's label and full\n"
    "path. Empty files and directories are left out. Then the whole disks that are copies: the\n"
    "same image SHA-256, or the same entries (paths, sizes and SHA-256 of every file).\n"
    "\n"
    "  --by=content|name  the same SHA-256 (default; disks read whole with hashes), or the same\n"
    "                     NAME.EXT, size, date and time (also root-only disks, by their records)\n"
    "  --catalog=PATH     the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 done, 1 when the catalogue could not be read or the output not written,\n"
    "2 for wrong usage or a catalogue that cannot be opened.\n";

using Bytes = std::string;  // a label or SHA-256 blob

std::string text(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// A copy as the catalogue holds it (label and DOS path), made text only when its group is shown.
// Its path is kept in its group's `paths`: a million copies are then not a million strings.
struct Copy {
    char label[DISK_LABEL_SIZE];
    uint32_t path_at, path_length;  // in Group::paths, where a NUL follows it
};

struct Group {
    std::string key;  // as shown: the SHA-256 in hex, or "NAME.EXT date time"
    uint64_t size = 0;
    std::vector<Copy> copies;
    std::string paths;  // the copies' paths, each followed by a NUL
    uint64_t wasted() const { return size * (copies.size() - 1); }
    void add(const void* label, std::string_view path) {
        Copy& c = copies.emplace_back();
        std::memcpy(c.label, label, DISK_LABEL_SIZE);
        c.path_at = static_cast<uint32_t>(paths.size());
        c.path_length = static_cast<uint32_t>(path.size());
        paths.append(path);
        paths += '\0';
    }
    std::string_view path(const Copy& c) const { return std::string_view(paths).substr(c.path_at, c.path_length); }
    // In label and path order.
    void sort_copies() {
        std::sort(copies.begin(), copies.end(), [&](const Copy& a, const Copy& b) {
            int order = std::memcmp(a.label, b.label, DISK_LABEL_SIZE);
            return order != 0 ? order < 0 : path(a) < path(b);
        });
    }
};
// Keyed by what the copies share in the catalogue's own bytes, the size appended.
using Groups = std::unordered_map<std::string, Group>;

// `shown` gives the group's key as shown, called once per group.
template <typename Shown>
void add_copy(Groups& groups, std::string key, uint64_t size, const void* label, std::string path, Shown shown) {
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    auto [at, fresh] = groups.try_emplace(std::move(key));
    if (fresh) {
        at->second.key = shown();
        at->second.size = size;
    }
    at->second.add(label, path);
}

// Files (neither directories nor volume labels) of some bytes.
constexpr const char* FILES = "size > 0 AND attributes & 24 = 0";

using Sha256 = std::array<uint8_t, SHA256_SIZE>;

// The first 8 bytes of a SHA-256 as a number: a million of them sort fast, and two different
// hashes share them about never (a shared prefix only costs a group that is dropped).
uint64_t prefix_of(const void* sha256) {
    const uint8_t* h = static_cast<const uint8_t*>(sha256);
    uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w = w << 8 | h[k];
    return w;
}

// SHA-256 of many short rows through one context and one fetched implementation (a fresh
// context and lookup for each row cost more than the hashing).
struct RowDigest {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    RowDigest() = default;
    RowDigest(const RowDigest&) = delete;
    RowDigest& operator=(const RowDigest&) = delete;
    ~RowDigest() {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    // The digest of the parts one after the other; false when it could not be made.
    bool of(std::initializer_list<std::string_view> parts, unsigned char digest[SHA256_SIZE]) {
        if (!md || !ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1) return false;
        for (std::string_view part : parts)
            if (EVP_DigestUpdate(ctx, part.data(), part.size()) != 1) return false;
        return EVP_DigestFinal_ex(ctx, digest, nullptr) == 1;
    }
};

// A disk's entries as a set, whatever their order: the sum of the SHA-256 of each (path, size,
// SHA-256), in four 64-bit lanes, with their number. Not complete when a file of it was read
// without its checksums (its content is then unknown).
struct EntrySet {
    uint64_t lanes[4] = {};
    uint64_t count = 0;
    bool complete = true;
    void add(RowDigest& digest, std::string_view path, int64_t size, std::string_view sha256) {
        unsigned char d[SHA256_SIZE];
        std::string size_text = std::to_string(size);
        if (!digest.of({path, std::string_view("\0", 1), size_text, std::string_view("\0", 1), sha256}, d)) {
            complete = false;
            return;
        }
        for (int i = 0; i < 4; ++i) {
            uint64_t lane;
            std::memcpy(&lane, d + 8 * i, sizeof lane);
            lanes[i] += lane;
        }
        ++count;
    }
    Bytes key() const { return Bytes(reinterpret_cast<const char*>(lanes), sizeof lanes) + std::to_string(count); }
};
using EntrySets = std::unordered_map<Bytes, EntrySet>;

// One row of deep_entries (label, path, size, sha256, attributes) into its disk's set; the rows
// of a disk come one after another, so its set is looked up once for them.
struct SetReader {
    EntrySets& sets;
    RowDigest digest = {};
    Bytes label = {};
    EntrySet* set = nullptr;
    explicit SetReader(EntrySets& into) : sets(into) {}
    void add(sqlite3_stmt* st) {
        std::string_view l = column_view(st, 0);
        if (!set || l != label) {
            label.assign(l.data(), l.size());
            set = &sets[label];
        }
        if (sqlite3_column_type(st, 3) == SQLITE_NULL && !(sqlite3_column_int(st, 4) & 0x10)) set->complete = false;
        if (set->complete) set->add(digest, column_view(st, 1), sqlite3_column_int64(st, 2), column_view(st, 3));
    }
};

constexpr const char* SET_ROWS = "SELECT label, path, size, sha256, attributes FROM deep_entries";

// Also fills `sets` from the same first pass over the rows.
bool content_copies(sqlite3* db, Groups& groups, EntrySets& sets, std::string& error) {
    const std::string sql = std::string("SELECT sha256, size, label, path FROM deep_entries WHERE sha256 IS NOT NULL AND ") + FILES;
    // First the hashes that more than one file has, so that only their files are kept (most are
    // unique); by their prefixes, which rows of the second pass are then grouped by whole hash.
    std::vector<uint64_t> prefixes, repeated;
    SetReader reader(sets);
    bool read = each_row(db, SET_ROWS, error, [&](sqlite3_stmt* st) {
        reader.add(st);
        int64_t size = sqlite3_column_int64(st, 2);
        if (sqlite3_column_bytes(st, 3) != SHA256_SIZE || size <= 0 || (sqlite3_column_int(st, 4) & 24)) return;
        prefixes.push_back(prefix_of(sqlite3_column_blob(st, 3)));
    });
    if (!read) return false;
    std::sort(prefixes.begin(), prefixes.end());
    std::vector<size_t> files;  // of each repeated prefix, for room made at once
    for (size_t i = 1; i < prefixes.size(); ++i) {
        if (prefixes[i] != prefixes[i - 1]) continue;
        if (repeated.empty() || repeated.back() != prefixes[i]) {
            repeated.push_back(prefixes[i]);
            files.push_back(1);
        }
        ++files.back();
    }
    prefixes = {};
    // The groups of each repeated prefix: one per hash and size (a hash of files of two sizes is
    // a damaged disk or a collision, and stays two groups).
    struct Keyed {
        Sha256 sha;
        Group group;
    };
    std::vector<std::vector<Keyed>> places(repeated.size());
    read = each_row(db, sql.c_str(), error, [&](sqlite3_stmt* st) {
        std::string_view sha = column_view(st, 0), label = column_view(st, 2);
        if (sha.size() != SHA256_SIZE || label.size() != DISK_LABEL_SIZE) return;
        auto at = std::lower_bound(repeated.begin(), repeated.end(), prefix_of(sha.data()));
        if (at == repeated.end() || *at != prefix_of(sha.data())) return;
        Sha256 key;
        std::memcpy(key.data(), sha.data(), SHA256_SIZE);
        uint64_t size = static_cast<uint64_t>(sqlite3_column_int64(st, 1));
        std::vector<Keyed>& place = places[static_cast<size_t>(at - repeated.begin())];
        auto k = std::find_if(place.begin(), place.end(), [&](const Keyed& g) { return g.sha == key && g.group.size == size; });
        if (k == place.end()) {
            k = place.insert(place.end(), Keyed{key, Group{sha256_text(key.data()), size, {}, {}}});
            k->group.copies.reserve(files[static_cast<size_t>(at - repeated.begin())]);
        }
        k->group.add(label.data(), column_view(st, 3));
    });
    for (std::vector<Keyed>& place : places)
        for (Keyed& k : place) {
            std::string key(reinterpret_cast<const char*>(k.sha.data()), SHA256_SIZE);
            key.append(reinterpret_cast<const char*>(&k.group.size), sizeof k.group.size);
            groups.emplace(std::move(key), std::move(k.group));
        }
    return read;
}

// A file grouped by its NAME.EXT (the last part of its path), size, date and time.
void add_by_name(Groups& groups, const void* label, std::string path, uint64_t size, uint16_t date, uint16_t time) {
    std::string name = path.substr(path.rfind('\\') + 1);
    std::string key = name + '\0' + std::to_string(date) + ' ' + std::to_string(time);
    add_copy(groups, std::move(key), size, label, std::move(path),
             [&] { return path_text(name) + " " + dos_time_text(date, time); });
}

// Every file by name: of the disks read whole from their deep rows, of the others from their
// records. `whole`: the labels of deep_disks.
bool name_copies(sqlite3* db, bool deep, uint8_t* position_block, Groups& groups, std::string& error) {
    std::set<Bytes> whole;
    if (deep) {
        bool read = each_row(db, "SELECT label FROM deep_disks", error, [&](sqlite3_stmt* st) { whole.insert(column_bytes(st, 0)); }) &&
                    each_row(db, (std::string("SELECT label, path, size, date, time FROM deep_entries WHERE ") + FILES).c_str(),
                             error, [&](sqlite3_stmt* st) {
                                 Bytes label = column_bytes(st, 0);
                                 if (label.size() == DISK_LABEL_SIZE)
                                     add_by_name(groups, label.data(), text(st, 1),
                                                 static_cast<uint64_t>(sqlite3_column_int64(st, 2)),
                                                 static_cast<uint16_t>(sqlite3_column_int(st, 3)),
                                                 static_cast<uint16_t>(sqlite3_column_int(st, 4)));
                             });
        if (!read) return false;
    }
    CatalogWalk walk{};
    walk.position_block = position_block;
    walk.range.key_number = KEY_LABEL_NAME_EXT;
    for (bool on = walk_first(walk); on; on = walk_next(walk)) {
        const void* label = walk.record.bytes + FIELD_LABEL;
        DeepEntry e = record_entry(walk.record);
        if (whole.count(Bytes(static_cast<const char*>(label), DISK_LABEL_SIZE)) || e.size == 0 || (e.attributes & 0x18))
            continue;
        add_by_name(groups, label, e.path, e.size, e.date, e.time);
    }
    if (!walk_ended_well(walk)) error = "it could not be read to its end";
    return walk_ended_well(walk);
}

// The groups of more than one copy, most wasted bytes first, each copy in label and path order.
std::vector<Group> ordered(Groups& groups) {
    std::vector<Group> out;
    for (auto& [key, g] : groups) {
        if (g.copies.size() < 2) continue;
        g.sort_copies();
        out.push_back(std::move(g));
    }
    std::sort(out.begin(), out.end(), [](const Group& a, const Group& b) {
        return a.wasted() != b.wasted() ? a.wasted() > b.wasted() : a.key < b.key;
    });
    return out;
}

void append_copy(std::string& out, const std::string& label, const std::string& where) {
    out += "  ";
    append_padded(out, label, DISK_LABEL_SIZE);
    out += "  " + where + "\n";
}

struct DeepDiskRow {
    Bytes image_sha256;
    std::string image_path;
};

// `sets`: every disk's entries, from SET_ROWS.
bool disk_copies(sqlite3* db, const EntrySets& sets, std::string& out, std::string& error) {
    std::map<Bytes, DeepDiskRow> disks;
    if (!each_row(db, "SELECT label, image_sha256, image_path FROM deep_disks", error,
                  [&](sqlite3_stmt* st) { disks[column_bytes(st, 0)] = {column_bytes(st, 1), text(st, 2)}; }))
        return false;
    // Grouped by the image's hash, then by the entries' (a group of one image is not told twice).
    std::map<Bytes, std::vector<Bytes>> by_image, by_entries;
    for (const auto& [label, disk] : disks) by_image[disk.image_sha256].push_back(label);
    for (const auto& [label, disk] : disks)
        if (auto set = sets.find(label); set != sets.end() && set->second.complete)
            by_entries[set->second.key()].push_back(label);
    auto append_group = [&](const std::vector<Bytes>& labels, const std::string& head) {
        out += std::to_string(labels.size()) + " disks, " + head + "\n";
        for (const Bytes& label : labels) append_copy(out, label_text(label.data()), shown(disks[label].image_path.c_str()));
    };
    for (const auto& [sha, labels] : by_image)
        if (labels.size() > 1 && sha.size() == SHA256_SIZE)
            append_group(labels, "the same image: " + sha256_text(reinterpret_cast<const uint8_t*>(sha.data())));
    for (const auto& [digest, labels] : by_entries) {
        if (labels.size() < 2) continue;
        const Bytes& first = labels[0];
        bool one_image = std::all_of(labels.begin(), labels.end(),
                                     [&](const Bytes& l) { return disks[l].image_sha256 == disks[first].image_sha256; });
        if (!one_image) append_group(labels, "the same entries");
    }
    return true;
}

}  // namespace

int run_dups(int argc, char** argv) {
    Option options[] = {{"by", "WHAT", false, nullptr}, {"catalog", "PATH", false, nullptr}};
    CommandWords words{"dups", HELP, options, 2, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    if (!words.operands.empty()) return usage_error("dups", "unexpected word %s", quoted(words.operands[0]).c_str());
    bool by_name = false;
    if (options[0].given) {
        by_name = std::strcmp(options[0].value, "name") == 0;
        if (!by_name && std::strcmp(options[0].value, "content") != 0)
            return usage_error("dups", "unknown grouping %s (content or name)", quoted(options[0].value).c_str());
    }

    Catalog catalog;
    if (!open_catalog("dups", option_value(options[1]), CatalogUse::read, catalog)) return EXIT_NO_CATALOG;
    sqlite3* db = pc::engine_database(catalog.position_block);
    std::string error, out;
    int version = 0;
    DeepSchema state = deep_schema_state(db, version, error);
    bool deep = state == DeepSchema::current;
    bool read = state == DeepSchema::missing || deep;
    Groups groups;
    EntrySets sets;
    if (read && by_name) {
        SetReader reader(sets);
        read = name_copies(db, deep, catalog.position_block, groups, error) &&
               (!deep || each_row(db, SET_ROWS, error, [&](sqlite3_stmt* st) { reader.add(st); }));
    } else if (read) {
        read = !deep || content_copies(db, groups, sets, error);
    }
    if (read) {
        for (const Group& g : ordered(groups)) {
            out += std::to_string(g.copies.size()) + " copies, " + std::to_string(g.size) + " bytes each, " +
                   std::to_string(g.wasted()) + " wasted: " + g.key + "\n";
            for (const Copy& copy : g.copies) {
                out += "  ";
                append_padded(out, label_text(copy.label), DISK_LABEL_SIZE);
                out += "  ";
                append_cp437(out, g.paths.c_str() + copy.path_at);  // as path_text gives it
                out += '\n';
            }
        }
        read = !deep || disk_copies(db, sets, out, error);
    }
    close_catalog(catalog);
    if (!read) {
        std::fprintf(stderr, "dskutil dups: cannot read the catalogue %s: %s\n", shown(catalog.path.c_str()).c_str(),
                     error.c_str());
        return EXIT_FAILED;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return output_written("dups") ? EXIT_DONE : EXIT_FAILED;
}
