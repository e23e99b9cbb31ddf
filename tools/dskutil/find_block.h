// The bytes of find's index: a block of names (each entry's kind, id, label ordinal and name, as
// LEB128 varints and lengths, compressed with zlib behind its size) and a list of block numbers
// (the differences, as varints). Decoding checks every length against the bytes there are, since
// the bytes come from a catalogue file that may be damaged.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One name of the index.
struct IndexEntry {
    bool deep;                  // a deep_entries row; else a record of a root-only disk
    int64_t id;                 // its rowid in deep_entries or records
    uint32_t label;             // the ordinal of its DiskLabel
    uint8_t name[11];           // a record's NAME.EXT as stored
    std::string path, long_name;  // of a deep entry (long_name empty when it has none)
};

// A block being made: entries appended, then packed.
struct BlockWriter {
    std::string raw;
    size_t entries = 0;
    int64_t last_id[2] = {0, 0};
    void append(const IndexEntry& entry);
    // The block's stored bytes; false when zlib failed. The writer is empty again afterwards.
    bool pack(std::string& stored);

    BlockWriter();
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

private:
    // zlib's compressor, made at the first pack and reset for each one after (a fresh one for
    // each block of 64 names cost more than the compressing).
    struct Compressor;
    std::unique_ptr<Compressor> compressor;
};

// Hands each entry of a stored block to `entry`; false when the bytes are not a block whose
// labels are below `labels`.
bool decode_block(const uint8_t* data, size_t size, size_t labels, const std::function<void(const IndexEntry&)>& entry);

// A rising list of block numbers, made a number at a time (each after `previous`, 0 before the
// first, which then becomes `block`), and back; decoding stops at the first malformed number.
void append_block(std::string& out, uint32_t& previous, uint32_t block);
// A list made apart (from 0, its last block `last`) appended to `out` as if each of its numbers
// had been appended there.
void join_blocks(std::string& out, uint32_t& previous, const std::string& list, uint32_t last);
void decode_blocks(const uint8_t* data, size_t size, std::vector<uint32_t>& blocks);
