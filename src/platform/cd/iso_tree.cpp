/*
 * Walks a volume's directories breadth first and fills a tree of entries, warnings and, through an
 * optional sink, file contents. walk_tree seeds a queue with the root; walk_directory reads one
 * directory, names its items, pairs them with their Joliet counterparts, then reads each file at
 * once and queues each subdirectory. Damage becomes a warning or a flag on the entry, and the walk
 * goes on. The shared Walk holds the queue, the read buffer and the blocks already claimed, which
 * keep a looping directory structure from being followed forever.
 */
#include "platform/cd/iso_tree.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "platform/cd/dos_entries.h"
#include "platform/cd/joliet_pairs.h"

namespace pc::cd {

namespace {

constexpr uint32_t CONTENT_CHUNK = 64 * 1024;

// The blocks of the directories entered so far, as ranges from their first block to past their last.
struct Claims {
    // The ranges never overlap, because claim adds one only after checking it, so a new range need
    // be compared only with its two neighbours.
    std::map<uint32_t, uint64_t> ranges;

    // Claims the directory's blocks; false when any was claimed before.
    bool claim(const Extent& e) {
        // Sizes round up to whole blocks: 2049 bytes at block 20 claim 20 and 21, with an end of
        // 22. An empty directory still claims one block, so that it too is caught when met again.
        // The 64-bit sum keeps a high block number from wrapping.
        uint64_t end = uint64_t{e.block} + std::max<uint64_t>(1, (uint64_t{e.size} + BLOCK_SIZE - 1) / BLOCK_SIZE);
        auto after = ranges.lower_bound(e.block);
        if (after != ranges.end() && after->first < end) return false;
        // The neighbour before starts lower, so it overlaps only if it runs past this first block;
        // one ending exactly there merely touches.
        if (after != ranges.begin() && std::prev(after)->second > e.block) return false;
        ranges.emplace(e.block, end);
        return true;
    }
};

struct PendingDirectory {
    Extent primary;
    std::optional<Extent> joliet;
    std::string path;  // "" for the root
    uint32_t depth;    // 0 for the root
};

struct Walk {
    const Volume& volume;
    const fat::ContentSink* sink;
    fat::Tree& tree;
    Claims primary_claims, joliet_claims;
    std::deque<PendingDirectory> pending;
    // Sized by walk_tree only when there is a sink; without one it stays empty and must not be
    // read into.
    std::vector<uint8_t> chunk;
};

void warn(Walk& w, const std::string& path, const char* what) { w.tree.warnings.push_back(path + ": " + what); }

void warn_cut(Walk& w, const std::string& shown, Status s) {
    if (s == Status::missing) warn(w, shown, "lies past the end of the image; the entries before it were read");
    if (s == Status::failure) warn(w, shown, "cannot be read to its end");
    if (s == Status::broken) warn(w, shown, "holds more than a directory DOS can read; the entries before the limit were read");
}

// Whether all of the section's bytes are there to read: inside the volume and the image.
bool readable(const Volume& v, const Extent& e) {
    uint64_t end = uint64_t{e.block} * BLOCK_SIZE + e.size;
    return inside_volume(e, v.space_blocks) && end <= v.source.size;
}

// Hands the item's sections to the sink in order; whether all of them were read.
bool read_content(Walk& w, const Item& item) {
    for (const Extent& section : item.sections) {
        // Without a sink nothing is read, and the extents alone decide whether the file counts as
        // whole.
        if (!w.sink) {
            if (!readable(w.volume, section)) return false;
            continue;
        }
        uint64_t offset = uint64_t{section.block} * BLOCK_SIZE;
        for (uint32_t done = 0; done < section.size;) {
            uint32_t length = std::min(CONTENT_CHUNK, section.size - done);
            // Chunks before a failing one have already gone to the sink; it learns that the
            // content is incomplete from the flag passed to end.
            if (read_bytes(w.volume, offset + done, w.chunk.data(), length) != Status::ok) return false;
            w.sink->bytes(w.sink->context, w.chunk.data(), length);
            done += length;
        }
    }
    return true;
}

// With a sink, begin and end are called for every file, even one too large to read, so the two
// always pair up. The size test comes first in the condition and keeps read_content from starting
// on such a file.
void read_file(Walk& w, uint32_t index, const Item& item) {
    fat::TreeEntry& file = w.tree.entries[index];
    if (w.sink) w.sink->begin(w.sink->context, index);
    bool whole = item.size <= UINT32_MAX && read_content(w, item);
    if (item.size > UINT32_MAX) warn(w, file.path, "is larger than DOS can hold; its content was not read");
    w.tree.entries[index].whole = whole;
    w.tree.entries[index].damaged = !whole;
    if (w.sink) w.sink->end(w.sink->context, index, whole);
}

// A directory refused here keeps its entry in the tree; only its contents are left out. The path
// is copied into the queue, since the entries vector may move its elements as it grows.
void queue_directory(Walk& w, const fat::TreeEntry& entry, const Item& item, std::optional<Extent> joliet,
                     uint32_t depth) {
    const Extent& e = item.sections.front();
    if (!inside_volume(e, w.volume.space_blocks)) {
        warn(w, entry.path, "not entered: its extent lies outside the volume");
    } else if (depth > fat::MAX_TREE_DEPTH) {
        warn(w, entry.path, "not entered: nesting deeper than 32 levels is cut");
    } else {
        w.pending.push_back({e, joliet, entry.path, depth});
    }
}

// The Joliet counterparts of the directory's items, when it has a Joliet directory not yet entered.
std::vector<uint32_t> joliet_pairs(Walk& w, const PendingDirectory& d, const std::string& shown,
                                   const std::vector<Item>& items, std::vector<Item>& joliet) {
    // Without a usable Joliet directory every item is marked unpaired, and the walk goes on with
    // 8.3 names alone. A Joliet directory cut short is still paired with what was read of it.
    if (!d.joliet || !w.joliet_claims.claim(*d.joliet)) return std::vector<uint32_t>(items.size(), NO_PAIR);
    if (read_items(w.volume, *d.joliet, Names::joliet, joliet) != Status::ok)
        warn(w, shown, "its Joliet directory cannot be read to its end; long names may be missing");
    return pair_joliet(items, joliet);
}

void walk_directory(Walk& w, const PendingDirectory& d) {
    const std::string& shown = d.path.empty() ? std::string("\\") : d.path;
    // The claim comes before any reading, so a directory whose extent points back to one of its
    // ancestors adds no entries a second time.
    if (!w.primary_claims.claim(d.primary)) {
        warn(w, shown, "not entered: its extent was already visited (a directory cycle)");
        return;
    }
    std::vector<Item> items, joliet;
    // The items read before a fault are kept, so the rest of the function runs on them whatever
    // the status.
    warn_cut(w, shown, read_items(w.volume, d.primary, Names::primary, items));
    std::vector<DosName> names = short_names(items);
    std::vector<uint32_t> pairs = joliet_pairs(w, d, shown, items, joliet);
    for (size_t i = 0; i < items.size(); ++i) {
        DosEntry raw = dos_entry(items[i], names[i]);
        char dotted[fat::DOTTED_LENGTH];
        fat::dotted_name(raw.data(), dotted);
        fat::TreeEntry e{};
        // The root's path is empty, so its items become "\NAME", and those a level down
        // "\DIR\NAME".
        e.path = d.path + "\\" + dotted;
        // As on a FAT disk, a long name that says no more than the 8.3 name is none.
        if (pairs[i] != NO_PAIR && joliet[pairs[i]].name != dotted) e.long_name = joliet[pairs[i]].name;
        e.attributes = static_cast<uint8_t>(get(raw.data(), fat::dir_entry::ATTRIBUTE));
        e.size = get(raw.data(), fat::dir_entry::SIZE);
        e.date = static_cast<uint16_t>(get(raw.data(), fat::dir_entry::DATE));
        e.time = static_cast<uint16_t>(get(raw.data(), fat::dir_entry::TIME));
        // This holds the CD block where the first section starts; read_items gives each item at
        // least one section.
        e.first_cluster = items[i].sections.front().block;
        w.tree.entries.push_back(std::move(e));
        auto index = static_cast<uint32_t>(w.tree.entries.size() - 1);
        if (items[i].directory()) {
            std::optional<Extent> counterpart;
            // A Joliet counterpart that is not a directory is not followed, so everything below
            // goes without long names.
            if (pairs[i] != NO_PAIR && joliet[pairs[i]].directory()) counterpart = joliet[pairs[i]].sections.front();
            queue_directory(w, w.tree.entries[index], items[i], counterpart, d.depth + 1);
        } else {
            read_file(w, index, items[i]);
        }
    }
}

}  // namespace

void walk_tree(const Volume& volume, const fat::ContentSink* sink, fat::Tree& tree) {
    tree = fat::Tree{};
    Walk w{volume, sink, tree, {}, {}, {}, {}};
    if (sink) w.chunk.resize(CONTENT_CHUNK);
    std::optional<Extent> joliet;
    // The Joliet root is taken only when the volume says it has one; otherwise no directory in the
    // walk gets a Joliet side.
    if (volume.joliet) joliet = volume.joliet_root;
    w.pending.push_back({volume.root, joliet, std::string(), 0});
    while (!w.pending.empty()) {
        // The directory is moved out and removed before it is walked, because walk_directory
        // appends its subdirectories to this same queue. Taking from the front finishes one level
        // before the next begins.
        PendingDirectory d = std::move(w.pending.front());
        w.pending.pop_front();
        walk_directory(w, d);
    }
}

}  // namespace pc::cd
