/*
 * Finds an ISO 9660 volume's descriptors and reads its directories record by record. mount takes
 * the descriptor blocks in order, keeping the first primary descriptor and the first Joliet root
 * that passes the checks; it reads by read_block because the volume's size is not yet known.
 * Directory blocks go through read_bytes, which holds them to that size and the source's. A
 * directory needs open_directory, then next_record until the status is not ok; the caller's reader
 * keeps the place between calls.
 */
#include "platform/cd/iso_volume.h"

#include <algorithm>
#include <cstring>

namespace pc::cd {

namespace {

// The Joliet levels' escape sequences, at the start of a supplementary descriptor's field.
constexpr uint8_t JOLIET_ESCAPES[][3] = {{'%', '/', '@'}, {'%', '/', 'C'}, {'%', '/', 'E'}};

bool is_joliet(const uint8_t* d) {
    const uint8_t* escapes = at(d, descriptor::ESCAPES);
    return std::any_of(std::begin(JOLIET_ESCAPES), std::end(JOLIET_ESCAPES),
                       [&](const uint8_t(&e)[3]) { return std::equal(e, e + 3, escapes); });
}

bool read_block(const ByteSource& s, uint64_t block, uint8_t* bytes) {
    uint64_t offset = block * BLOCK_SIZE;
    // The offset is compared first so that the subtraction cannot wrap. In a source of 34000
    // bytes, block 16 starts at 32768 with only 1232 bytes left, so nothing is read.
    return offset <= s.size && BLOCK_SIZE <= s.size - offset && s.read(s.context, offset, bytes, BLOCK_SIZE);
}

// The record's extent and length; false when a half disagrees or the block numbers run past 32 bits.
// Whether the data lies inside the volume is for its reader to find.
bool record_extent(const uint8_t* r, Extent& e) {
    uint32_t block = 0;
    if (!both_endian(r, record::EXTENT, block) || !both_endian(r, record::DATA_LENGTH, e.size)) return false;
    // The extended attributes stand before the data: a record at block 100 with 2 blocks of them
    // gives 102. The 64-bit sum lets an overflow be seen rather than wrapped.
    uint64_t first = uint64_t{block} + get(r, record::EXTENDED_LENGTH);
    if (first > UINT32_MAX) return false;
    e.block = static_cast<uint32_t>(first);
    return true;
}

Status mount_root(const uint8_t* d, uint32_t space_blocks, Extent& root) {
    const uint8_t* r = at(d, descriptor::ROOT_RECORD);
    bool directory = (get(r, record::FLAGS) & record::DIRECTORY) != 0;
    // record_extent must run before inside_volume, which reads the extent it fills in. root may be
    // written even on failure, so only the status tells whether it counts.
    if (get(r, record::LENGTH) < record::MIN_LENGTH || !directory || !record_extent(r, root) ||
        !inside_volume(root, space_blocks))
        return Status::failure;
    return Status::ok;
}

Status refuse(Refusal* refusal, Refusal why) {
    if (refusal) *refusal = why;
    return Status::failure;
}

}  // namespace

bool inside_volume(const Extent& e, uint32_t space_blocks) {
    // Rounded up to whole blocks: 2049 bytes take 2, and 0 bytes take none, so an empty extent may
    // start right at the volume's end.
    uint64_t blocks = (uint64_t{e.size} + BLOCK_SIZE - 1) / BLOCK_SIZE;
    return uint64_t{e.block} + blocks <= space_blocks;
}

bool both_endian(const uint8_t* base, Field f, uint32_t& value) {
    uint32_t half = f.size / 2;
    const uint8_t* p = base + f.offset;
    uint32_t little = 0, big = 0;
    // The four bytes 00 08 08 00 give 0x0800, or 2048, from both halves. value is set even when
    // they disagree.
    for (uint32_t i = 0; i < half; ++i) {
        little |= static_cast<uint32_t>(p[i]) << (8 * i);
        big = (big << 8) | p[half + i];
    }
    value = little;
    return little == big;
}

Status mount(const ByteSource& source, Volume& v, Refusal* refusal) {
    v = Volume{};
    v.source = source;
    if (refusal) *refusal = Refusal::none;
    uint8_t d[BLOCK_SIZE];
    bool primary = false;
    for (uint32_t n = 0; n < MAX_DESCRIPTORS; ++n) {
        if (!read_block(source, FIRST_DESCRIPTOR_BLOCK + n, d)) {
            if (n == 0) return refuse(refusal, Refusal::unreadable);
            break;  // a source cut short after the descriptors that matter
        }
        bool standard = std::equal(std::begin(descriptor::STANDARD_ID), std::end(descriptor::STANDARD_ID),
                                   at(d, descriptor::IDENTIFIER));
        if (!standard) break;
        uint32_t type = get(d, descriptor::TYPE);
        if (type == descriptor::TERMINATOR) break;
        // Later primary descriptors are ignored. A supplementary one counts only after the
        // primary, since its root is checked against the primary's space_blocks.
        if (type == descriptor::PRIMARY && !primary) {
            uint32_t block_size = 0;
            if (!both_endian(d, descriptor::SPACE_SIZE, v.space_blocks) ||
                !both_endian(d, descriptor::LOGICAL_BLOCK_SIZE, block_size))
                return refuse(refusal, Refusal::both_endian);
            if (block_size != BLOCK_SIZE) return refuse(refusal, Refusal::block_size);
            // The volume must hold this very descriptor: one found at block 16 needs at least 17
            // blocks.
            if (v.space_blocks <= FIRST_DESCRIPTOR_BLOCK + n) return refuse(refusal, Refusal::space_size);
            if (mount_root(d, v.space_blocks, v.root) != Status::ok) return refuse(refusal, Refusal::root_record);
            std::memcpy(v.root_date, at(at(d, descriptor::ROOT_RECORD), record::DATE), record::DATE.size);
            const char* id = reinterpret_cast<const char*>(at(d, descriptor::VOLUME_ID));
            uint32_t length = VOLUME_ID_LENGTH;
            while (length > 0 && (id[length - 1] == ' ' || id[length - 1] == '\0')) --length;
            std::memcpy(v.volume_id, id, length);
            v.volume_id[length] = '\0';
            primary = true;
        } else if (type == descriptor::SUPPLEMENTARY && primary && !v.joliet && is_joliet(d)) {
            // A Joliet tree that does not make sense is passed over: the primary one still serves.
            v.joliet = mount_root(d, v.space_blocks, v.joliet_root) == Status::ok;
        }
    }
    if (!primary) return refuse(refusal, Refusal::no_primary);
    return Status::ok;
}

Status read_bytes(const Volume& v, uint64_t offset, uint8_t* buffer, uint32_t length) {
    uint64_t volume_size = uint64_t{v.space_blocks} * BLOCK_SIZE;
    // The volume's bound is tested first, so a read outside both is a failure, not missing. With
    // 100 blocks cut short to 50, a byte at 102400 is missing and one at 204800 a failure.
    if (offset > volume_size || length > volume_size - offset) return Status::failure;
    if (offset > v.source.size || length > v.source.size - offset) return Status::missing;
    return v.source.read(v.source.context, offset, buffer, length) ? Status::ok : Status::failure;
}

void open_directory(const Extent& directory, DirectoryReader& reader) {
    reader.directory = directory;
    reader.offset = 0;
    // No block index reaches this value, as a 32-bit offset divided by 2048 stays below 2097152,
    // so the first next_record loads its block.
    reader.loaded_block = UINT32_MAX;
}

// The offset passes a record only when it is returned, so another call after a failure meets the
// same record. out may then be partly filled.
Status next_record(const Volume& v, DirectoryReader& reader, Record& out) {
    for (;;) {
        if (reader.offset >= reader.directory.size) return Status::end;
        uint32_t block = reader.offset / BLOCK_SIZE;
        uint32_t within = reader.offset % BLOCK_SIZE;
        if (block != reader.loaded_block) {
            Status s = read_bytes(v, (uint64_t{reader.directory.block} + block) * BLOCK_SIZE, reader.block, BLOCK_SIZE);
            if (s != Status::ok) return s;
            reader.loaded_block = block;
        }
        const uint8_t* r = reader.block + within;
        uint32_t length = get(r, record::LENGTH);
        if (length == 0) {  // the rest of the block is padding: records never cross a block's end
            reader.offset = (block + 1) * BLOCK_SIZE;
            continue;
        }
        // Tested before the other fields are read, which could otherwise lie past the buffer: a
        // 60-byte record at 2000 would end at 2060.
        if (length < record::MIN_LENGTH || within + length > BLOCK_SIZE) return Status::failure;
        uint32_t name_length = get(r, record::NAME_LENGTH);
        if (name_length == 0 || record::NAME_OFFSET + name_length > length) return Status::failure;
        if (!record_extent(r, out.data)) return Status::failure;
        out.flags = static_cast<uint8_t>(get(r, record::FLAGS));
        std::memcpy(out.date, at(r, record::DATE), record::DATE.size);
        out.name_length = static_cast<uint8_t>(name_length);
        std::memcpy(out.name, r + record::NAME_OFFSET, name_length);
        reader.offset += length;
        return Status::ok;
    }
}

}  // namespace pc::cd
