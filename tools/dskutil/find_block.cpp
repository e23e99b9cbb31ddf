/*
 * Turns batches of index entries into compressed blocks and back, and rising lists of block
 * numbers into varint differences and back. BlockWriter gathers entries as plain bytes in `raw`,
 * and pack compresses them behind their uncompressed size; decode_block reverses both steps and
 * hands the entries to a callback. Ids are stored as differences from the last id of the same
 * kind, so writer and reader must keep the same two running values, both starting from 0 in a new
 * block. The list functions share one convention: the first number counts from 0, and later ones
 * from the number before.
 */
#include "find_block.h"

#include <zlib.h>

#include <cstring>

namespace {

enum EntryKind : uint8_t { KIND_RECORD = 0, KIND_DEEP = 1 };
constexpr size_t NAME_SIZE = 11;
// No block the writer makes comes near this; a larger size is a damaged file, not an allocation.
constexpr uint64_t MAX_RAW_SIZE = 16u << 20;

// Seven bits a byte, lowest first, with the top bit set on all but the last byte: 300 becomes AC
// 02.
void put_varint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Moves `p` past what it reads, also when it fails. It fails when the bytes run out or when ten of
// them (shifts 0 to 63) all have the top bit set.
bool get_varint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        uint8_t b = *p++;
        value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

void put_text(std::string& out, const std::string& text) {
    put_varint(out, text.size());
    out += text;
}

bool get_text(const uint8_t*& p, const uint8_t* end, std::string& text) {
    uint64_t length;
    // The length is compared with the bytes left rather than added to `p`, so a huge value cannot
    // carry the pointer past `end`.
    if (!get_varint(p, end, length) || length > static_cast<uint64_t>(end - p)) return false;
    text.assign(reinterpret_cast<const char*>(p), length);
    p += length;
    return true;
}

}  // namespace

void BlockWriter::append(const IndexEntry& e) {
    EntryKind kind = e.deep ? KIND_DEEP : KIND_RECORD;
    raw += static_cast<char>(kind);
    // Records and deep entries have ids from different tables, hence a running value for each:
    // record ids 100 and 103 are stored as 100 and 3 even with a deep entry between them. A
    // falling id wraps round as unsigned, and decode_block's unsigned addition wraps it back.
    put_varint(raw, static_cast<uint64_t>(e.id - last_id[kind]));
    last_id[kind] = e.id;
    put_varint(raw, e.label);
    if (e.deep) {
        put_text(raw, e.path);
        put_text(raw, e.long_name);
    } else {
        raw.append(reinterpret_cast<const char*>(e.name), NAME_SIZE);
    }
    ++entries;
}

struct BlockWriter::Compressor {
    z_stream stream{};
    ~Compressor() { deflateEnd(&stream); }
};

BlockWriter::BlockWriter() = default;
BlockWriter::~BlockWriter() = default;

bool BlockWriter::pack(std::string& stored) {
    stored.clear();
    put_varint(stored, raw.size());
    size_t head = stored.size();
    // The room zlib may need at worst, which lets a single deflate call with Z_FINISH reach the
    // end of the stream.
    uLong size = compressBound(raw.size());
    stored.resize(head + size);
    // The same bytes as compress2 at this level gives: one deflate of the whole block to its end.
    bool ready = compressor ? deflateReset(&compressor->stream) == Z_OK : false;
    if (!compressor) {
        compressor = std::make_unique<Compressor>();
        ready = deflateInit(&compressor->stream, Z_BEST_SPEED) == Z_OK;
        if (!ready) compressor.reset();  // made again at the next pack
    }
    bool packed = false;
    if (ready) {
        z_stream& z = compressor->stream;
        z.next_in = reinterpret_cast<Bytef*>(raw.data());
        z.avail_in = static_cast<uInt>(raw.size());
        z.next_out = reinterpret_cast<Bytef*>(&stored[head]);
        z.avail_out = static_cast<uInt>(size);
        packed = deflate(&z, Z_FINISH) == Z_STREAM_END;
        size = z.total_out;
    }
    stored.resize(head + (packed ? size : 0));
    // Cleared also after a failure, so those entries are gone. The ids start from 0 again so that
    // a block can be decoded without the ones before it.
    raw.clear();
    entries = 0;
    last_id[0] = last_id[1] = 0;
    return packed;
}

bool decode_block(const uint8_t* data, size_t size, size_t labels, const std::function<void(const IndexEntry&)>& entry) {
    if (!data) return false;
    const uint8_t* end = data + size;
    uint64_t raw_size;
    // The size is checked before the string is allocated, since it comes from the stored bytes.
    if (!get_varint(data, end, raw_size) || raw_size > MAX_RAW_SIZE) return false;
    std::string raw(raw_size, '\0');
    uLongf length = raw_size;
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, data, static_cast<uLong>(end - data)) != Z_OK ||
        length != raw_size)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
    const uint8_t* stop = p + raw.size();
    int64_t last_id[2] = {0, 0};
    // One entry is filled again and again, so fields of the other kind keep what an earlier entry
    // left there: the callback must look at `deep` before it reads `name` or `path`. Entries ahead
    // of a damaged place have already been handed over when false is returned.
    IndexEntry e{};
    while (p < stop) {
        uint8_t kind = *p++;
        uint64_t delta, label;
        // `kind` is tested first because it indexes `last_id` below.
        if (kind > KIND_DEEP || !get_varint(p, stop, delta) || !get_varint(p, stop, label) || label >= labels) return false;
        e.deep = kind == KIND_DEEP;
        e.id = last_id[kind] = static_cast<int64_t>(static_cast<uint64_t>(last_id[kind]) + delta);
        e.label = static_cast<uint32_t>(label);
        if (e.deep) {
            if (!get_text(p, stop, e.path) || !get_text(p, stop, e.long_name)) return false;
        } else {
            if (static_cast<size_t>(stop - p) < NAME_SIZE) return false;
            std::memcpy(e.name, p, NAME_SIZE);
            p += NAME_SIZE;
        }
        entry(e);
    }
    return true;
}

void append_block(std::string& out, uint32_t& previous, uint32_t block) {
    put_varint(out, block - previous);
    previous = block;
}

void join_blocks(std::string& out, uint32_t& previous, const std::string& list, uint32_t last) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list.data());
    const uint8_t* end = p + list.size();
    uint64_t first;
    if (!get_varint(p, end, first)) return;  // empty
    // Only the first number depends on what came before; the rest are differences within the list
    // and are copied as they are. With `previous` 5, the list 7, 9 (stored as 7, 2) is appended as
    // 2, 2, and `previous` becomes 9.
    put_varint(out, first - previous);  // the first block, counted from the one before it
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    previous = last;
}

void decode_blocks(const uint8_t* data, size_t size, std::vector<uint32_t>& blocks) {
    blocks.clear();
    if (!data) return;
    const uint8_t* end = data + size;
    uint64_t block = 0, delta;
    // Limiting the difference before adding it keeps the 64-bit sum from overflowing. A difference
    // of 0 is accepted, as block 0 at the head of a list is stored so.
    while (data < end && get_varint(data, end, delta) && delta <= UINT32_MAX && (block += delta) <= UINT32_MAX)
        blocks.push_back(static_cast<uint32_t>(block));
}
