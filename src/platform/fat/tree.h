// A mounted volume walked whole: every directory from the root down, breadth first (each
// directory's entries after its parent's), each entry with its full DOS path and its VFAT long
// name, and each file's content read through its cluster chain as it is met. Damage never stops
// the walk: a file whose chain is shorter than its size, or crosses another chain or itself, is
// marked damaged; a directory whose clusters were already visited (a cycle), that cannot be read
// or lies deeper than MAX_TREE_DEPTH is listed but not entered, with a warning. Each cluster is
// claimed once, so the walk's work is bounded by the volume's clusters. Pure, like the volume.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace pc::fat {

constexpr uint32_t MAX_TREE_DEPTH = 32;  // directory levels below the root that are entered

struct TreeEntry {
    std::string path;       // "\GAMES\DOOM\DOOM.EXE", in the disk's own bytes (DOS's code page)
    std::string long_name;  // UTF-8; empty when the entry has none
    uint8_t attributes;
    uint32_t size;
    uint16_t date, time;    // as the entry keeps them
    uint32_t first_cluster;
    bool damaged;           // a file's chain is shorter than its size, crosses another chain or itself
    bool whole;             // a file whose content was read to its size (even if another chain crosses it)
};

struct Tree {
    std::vector<TreeEntry> entries;
    std::vector<std::string> warnings;  // each begins with the path it is about
};

// Takes the content of each file in turn: begin, its bytes in order, end (with whether they were
// all of it). `entry` is the file's index in Tree::entries.
struct ContentSink {
    void* context;
    void (*begin)(void* context, uint32_t entry);
    void (*bytes)(void* context, const uint8_t* data, uint32_t length);
    void (*end)(void* context, uint32_t entry, bool whole);
};

// Walks `volume` into `tree` (emptied first). With no sink the chains are followed and checked
// but no content is read.
void walk_tree(const Volume& volume, const ContentSink* sink, Tree& tree);

}  // namespace pc::fat
