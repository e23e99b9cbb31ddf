#include "platform/fat/tree.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "platform/fat/directory_entries.h"
#include "platform/fat/tree_long_names.h"

namespace pc::fat {

namespace {

constexpr uint32_t NO_OWNER = 0;
constexpr uint32_t DIRECTORY_OWNER = UINT32_MAX;

// Who claimed each cluster: a file (its entry index + 1) or a directory. In pages made when first
// touched, so that a large volume costs memory only for the clusters its files use.
struct ClusterOwners {
    static constexpr uint32_t PAGE = 4096;
    std::vector<std::unique_ptr<uint32_t[]>> pages;

    explicit ClusterOwners(const Volume& v) : pages((static_cast<uint64_t>(v.cluster_count) + 2 + PAGE - 1) / PAGE) {}
    uint32_t owner(uint32_t cluster) const {
        const auto& page = pages[cluster / PAGE];
        return page ? page[cluster % PAGE] : NO_OWNER;
    }
    void claim(uint32_t cluster, uint32_t who) {
        auto& page = pages[cluster / PAGE];
        if (!page) page = std::make_unique<uint32_t[]>(PAGE);  // zeroed: NO_OWNER
        page[cluster % PAGE] = who;
    }
};

struct PendingDirectory {
    uint32_t cluster;
    std::string path;  // "" for the root
    uint32_t depth;    // 0 for the root
};

struct Walk {
    const Volume& volume;
    const ContentSink* sink;
    Tree& tree;
    ClusterOwners owners;
    std::vector<uint8_t> cluster_bytes;
    std::deque<PendingDirectory> pending;
    std::unique_ptr<DirectoryCursor> cursor = std::make_unique<DirectoryCursor>();
};

uint32_t cluster_bytes(const Volume& v) { return v.cluster_sectors * v.sector_size; }

void warn(Walk& w, const std::string& path, const char* what) { w.tree.warnings.push_back(path + ": " + what); }

// The entry's first cluster; the high half exists on FAT32 only.
uint32_t first_cluster(const Volume& v, const uint8_t* entry) {
    uint32_t low = get(entry, dir_entry::FIRST_CLUSTER_LOW);
    return v.type == FatType::fat32 ? low | (get(entry, dir_entry::FIRST_CLUSTER_HIGH) << 16) : low;
}

bool is_dot_entry(const uint8_t* entry) {
    const uint8_t* name = at(entry, dir_entry::FULL_NAME);
    static const uint8_t DOT[] = ".          ", DOT_DOT[] = "..         ";
    return std::equal(name, name + NAME_LENGTH, DOT) || std::equal(name, name + NAME_LENGTH, DOT_DOT);
}

void mark_damaged(Walk& w, uint32_t owner) {
    if (owner != NO_OWNER && owner != DIRECTORY_OWNER) w.tree.entries[owner - 1].damaged = true;
}

// Follows file `index`'s chain (the entries are not added to meanwhile, so `file` stays put) for as many clusters as its size needs, claiming each one and
// handing its bytes to the sink.
void read_file(Walk& w, uint32_t index) {
    const Volume& v = w.volume;
    TreeEntry& file = w.tree.entries[index];
    uint32_t cluster_size = cluster_bytes(v);
    uint64_t remaining = file.size;
    uint32_t cluster = file.first_cluster;
    uint32_t me = index + 1;
    if (w.sink) w.sink->begin(w.sink->context, index);
    bool whole = remaining == 0;
    while (remaining > 0) {
        if (!valid_cluster(v, cluster)) break;
        uint32_t owner = w.owners.owner(cluster);
        if (owner != NO_OWNER) {
            mark_damaged(w, owner);  // the other file (or itself: the chain loops)
            break;
        }
        w.owners.claim(cluster, me);
        uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(remaining, cluster_size));
        if (w.sink) {
            if (read_bytes(v, cluster_offset(v, cluster), w.cluster_bytes.data(), length) != Status::ok) break;
            w.sink->bytes(w.sink->context, w.cluster_bytes.data(), length);
        }
        remaining -= length;
        if (remaining == 0) {
            whole = true;
            break;
        }
        if (next_cluster(v, cluster, cluster) != Status::ok) break;  // the chain ends before the size
    }
    file.whole = whole;
    if (!whole) file.damaged = true;
    if (w.sink) w.sink->end(w.sink->context, index, whole);
}

// Queues the subdirectory `entry` unless it would be a second visit, too deep or unreadable.
void queue_directory(Walk& w, const TreeEntry& entry, uint32_t depth) {
    if (entry.first_cluster == 0) {
        warn(w, entry.path, "not entered: it points at the root (a directory cycle)");
    } else if (!valid_cluster(w.volume, entry.first_cluster)) {
        warn(w, entry.path, "not entered: its first cluster lies outside the volume");
    } else if (depth > MAX_TREE_DEPTH) {
        warn(w, entry.path, "not entered: nesting deeper than 32 levels is cut");
    } else {
        w.pending.push_back({entry.first_cluster, entry.path, depth});
    }
}

// Claims the directory's clusters; false (with a warning) when one was claimed before.
bool claim_directory(Walk& w, const PendingDirectory& d) {
    const DirectoryCursor& c = *w.cursor;
    for (uint32_t i = 0; i < c.chain_length; ++i) {
        uint32_t owner = w.owners.owner(c.chain[i]);
        if (owner == DIRECTORY_OWNER) {
            warn(w, d.path, "not entered: its clusters were already visited (a directory cycle)");
            return false;
        }
        if (owner != NO_OWNER) {
            mark_damaged(w, owner);
            warn(w, d.path, "not entered: its clusters belong to a file's chain");
            return false;
        }
    }
    for (uint32_t i = 0; i < c.chain_length; ++i) w.owners.claim(c.chain[i], DIRECTORY_OWNER);
    return true;
}

TreeEntry entry_of(const Volume& v, const uint8_t* raw, const std::string& parent, std::string long_name) {
    char name[DOTTED_LENGTH];
    dotted_name(raw, name);
    TreeEntry e{};
    e.path = parent + "\\" + name;
    e.long_name = std::move(long_name);
    e.attributes = static_cast<uint8_t>(get(raw, dir_entry::ATTRIBUTE));
    e.size = get(raw, dir_entry::SIZE);
    e.date = static_cast<uint16_t>(get(raw, dir_entry::DATE));
    e.time = static_cast<uint16_t>(get(raw, dir_entry::TIME));
    e.first_cluster = first_cluster(v, raw);
    return e;
}

void walk_directory(Walk& w, const PendingDirectory& d) {
    const Volume& v = w.volume;
    const std::string& shown = d.path.empty() ? std::string("\\") : d.path;
    DirectoryCursor& cursor = *w.cursor;
    if (open_directory(v, d.cluster, 0, cursor) != Status::ok) {
        warn(w, shown, "not entered: its cluster chain cannot be read or comes back on itself");
        return;
    }
    if (!claim_directory(w, d)) return;
    LongNameSlots slots{};
    for (;;) {
        uint8_t* raw = nullptr;
        Status s = read_entry(v, cursor, raw);
        if (s == Status::broken) warn(w, shown, "its cluster chain breaks; the entries before the break were read");
        if (s == Status::missing) warn(w, shown, "lies past the end of the image; the entries before it were read");
        if (s == Status::failure) warn(w, shown, "cannot be read to its end");
        if (s != Status::ok) return;
        EntryKind kind = entry_kind(raw);
        if (kind == EntryKind::end) return;
        uint8_t attributes = static_cast<uint8_t>(get(raw, dir_entry::ATTRIBUTE));
        if (raw[0] != DELETED_ENTRY && (attributes & ATTR_LONG_NAME) == ATTR_LONG_NAME) {
            take_long_name_slot(slots, raw);
            continue;
        }
        if (kind != EntryKind::used || (attributes & ATTR_VOLUME) || is_dot_entry(raw)) {
            drop_long_name(slots);
            continue;
        }
        w.tree.entries.push_back(entry_of(v, raw, d.path, long_name_of(slots, raw)));
        uint32_t index = static_cast<uint32_t>(w.tree.entries.size() - 1);
        if (attributes & ATTR_DIRECTORY) queue_directory(w, w.tree.entries[index], d.depth + 1);
        else read_file(w, index);
    }
}

}  // namespace

void walk_tree(const Volume& volume, const ContentSink* sink, Tree& tree) {
    tree = Tree{};
    Walk w{volume, sink, tree, ClusterOwners(volume), {}, {}};
    if (sink) w.cluster_bytes.resize(cluster_bytes(volume));
    w.pending.push_back({root_directory(volume), std::string(), 0});
    while (!w.pending.empty()) {
        PendingDirectory d = std::move(w.pending.front());
        w.pending.pop_front();
        walk_directory(w, d);
    }
}

}  // namespace pc::fat
