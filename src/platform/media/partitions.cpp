/*
 * Turns the partition table of an image into a list of byte ranges. read_partitions judges the
 * primary entries before it adds any, goes over to read_gpt at a protective entry and follows
 * extended entries through read_logical. All of them add through add_partition, which turns
 * sectors into bytes and drops or cuts what lies past the source. Sectors are read through
 * read_sector, whose bounds make a wild sector number end a walk instead of reading outside the
 * image.
 */
#include "platform/media/partitions.h"

#include <cstring>

#include "platform/fat/little_endian.h"

namespace pc::media {

namespace {

constexpr uint32_t SECTOR = TABLE_SECTOR_SIZE;

// The MBR: four 16-byte entries before the boot signature.
namespace mbr {
constexpr uint32_t ENTRIES_OFFSET = 446;
constexpr uint32_t ENTRY_SIZE = 16;
constexpr uint32_t PRIMARY_COUNT = 4;
constexpr Field STATUS{0, 1};  // 80h: the active partition; 00h: not
constexpr Field TYPE{4, 1};
constexpr Field FIRST_SECTOR{8, 4};
constexpr Field SECTORS{12, 4};
constexpr Field SIGNATURE{510, 2};
// The bytes 55h AAh, read low byte first.
constexpr uint32_t BOOT_SIGNATURE = 0xAA55;
constexpr uint8_t ACTIVE = 0x80;
constexpr uint8_t EMPTY = 0x00;
constexpr uint8_t GPT_PROTECTIVE = 0xEE;
constexpr uint8_t EXTENDED_TYPES[] = {0x05, 0x0F, 0x85};
constexpr uint8_t FAT_TYPES[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
constexpr uint32_t FIRST_LOGICAL = 5;
constexpr uint32_t MAX_LOGICAL = 64;  // an extended chain longer than this loops
}  // namespace mbr

// The GPT header (at sector 1) and its partition entries.
namespace gpt {
constexpr char SIGNATURE[] = "EFI PART";
constexpr Field ENTRIES_SECTOR_LOW{72, 4};
constexpr Field ENTRIES_SECTOR_HIGH{76, 4};
constexpr Field ENTRY_COUNT{80, 4};
constexpr Field ENTRY_SIZE{84, 4};
constexpr uint32_t MIN_ENTRY_SIZE = 128;
constexpr uint32_t MAX_ENTRIES = 128;  // as many as the standard header reserves room for
constexpr uint32_t MAX_ENTRY_SIZE = 512;
constexpr Field TYPE_GUID{0, 16};
constexpr Field FIRST_LOW{32, 4};
constexpr Field FIRST_HIGH{36, 4};
constexpr Field LAST_LOW{40, 4};
constexpr Field LAST_HIGH{44, 4};
// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as it is stored.
constexpr uint8_t BASIC_DATA[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                    0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
}  // namespace gpt

// The order of the tests matters: the bound on sector rules out a product that wrapped, and at <=
// s.size must hold before the subtraction.
bool read_sector(const fat::ByteSource& s, uint64_t sector, uint8_t* bytes) {
    uint64_t at = sector * SECTOR;
    return sector < (uint64_t{1} << 48) && at <= s.size && SECTOR <= s.size - at && s.read(s.context, at, bytes, SECTOR);
}

bool one_of(uint8_t type, const uint8_t* types, size_t count) { return std::memchr(types, type, count) != nullptr; }

bool is_extended(uint8_t type) { return one_of(type, mbr::EXTENDED_TYPES, sizeof mbr::EXTENDED_TYPES); }

// The high half is widened first, since a 32-bit value cannot be shifted by 32.
uint64_t get64(const uint8_t* base, Field low, Field high) {
    return get(base, low) | (static_cast<uint64_t>(get(base, high)) << 32);
}

// A partition of `sectors` from `first`, when it begins inside the source; cut to its end.
bool add_partition(const fat::ByteSource& s, uint32_t number, uint64_t first, uint64_t sectors, bool fat,
                   std::vector<Partition>& out) {
    uint64_t offset = first * SECTOR;
    // Sector 0 holds the table itself, so no partition can start there. After this test first *
    // SECTOR lies inside the source, and the offset computed above can be used.
    if (first == 0 || sectors == 0 || first >= s.size / SECTOR) return false;
    // Compared in sectors so that a huge count cannot overflow. In a source of 1000 sectors, 200
    // sectors from 900 exceed the 100 left, and the size becomes 51200 bytes.
    uint64_t size = sectors > (s.size - offset) / SECTOR ? s.size - offset : sectors * SECTOR;
    out.push_back({number, offset, size, fat});
    return true;
}

// The logical partitions of the extended partition at `start`: each link of the chain holds one,
// and the place of the next link relative to `start`.
void read_logical(const fat::ByteSource& s, uint64_t start, std::vector<Partition>& out) {
    uint8_t sector[SECTOR];
    uint64_t link = start;
    // n counts links, not partitions found: a link whose own entry is empty still uses up its
    // number, so after an empty first link the next partition is 6. Partitions found before an
    // unreadable or unsigned link are kept.
    for (uint32_t n = 0; n < mbr::MAX_LOGICAL && read_sector(s, link, sector); ++n) {
        if (get(sector, mbr::SIGNATURE) != mbr::BOOT_SIGNATURE) return;
        const uint8_t* own = sector + mbr::ENTRIES_OFFSET;
        const uint8_t* next = own + mbr::ENTRY_SIZE;
        auto type = static_cast<uint8_t>(get(own, mbr::TYPE));
        if (type != mbr::EMPTY)
            add_partition(s, mbr::FIRST_LOGICAL + n, link + get(own, mbr::FIRST_SECTOR), get(own, mbr::SECTORS),
                          one_of(type, mbr::FAT_TYPES, sizeof mbr::FAT_TYPES), out);
        uint32_t following = get(next, mbr::FIRST_SECTOR);
        if (!is_extended(static_cast<uint8_t>(get(next, mbr::TYPE))) || following == 0) return;
        // A link's own entry counts from the link, but this one from the extended partition. With
        // start 1000 and following 500 the next link is 1500, and its partition at 63 begins at
        // 1563; a following of 900 there leads to 1900, not 2400.
        link = start + following;
    }
}

PartitionTable read_gpt(const fat::ByteSource& s, std::vector<Partition>& out) {
    uint8_t header[SECTOR];
    if (!read_sector(s, 1, header) || std::memcmp(header, gpt::SIGNATURE, 8) != 0) return PartitionTable::none;
    uint64_t entries = get64(header, gpt::ENTRIES_SECTOR_LOW, gpt::ENTRIES_SECTOR_HIGH);
    uint32_t count = get(header, gpt::ENTRY_COUNT);
    uint32_t entry_size = get(header, gpt::ENTRY_SIZE);
    // Only 128, 256 and 512 pass, so no entry crosses a sector boundary. Sectors 0 and 1 hold the
    // MBR and this header, so the entries cannot start before 2.
    if (entry_size < gpt::MIN_ENTRY_SIZE || entry_size > gpt::MAX_ENTRY_SIZE || SECTOR % entry_size != 0 ||
        entries < 2)
        return PartitionTable::none;
    // Keeps a damaged count from causing a long walk; 128 entries of 128 bytes fill 32 sectors.
    if (count > gpt::MAX_ENTRIES) count = gpt::MAX_ENTRIES;
    uint32_t per_sector = SECTOR / entry_size;
    uint8_t sector[SECTOR];
    for (uint32_t i = 0; i < count; ++i) {
        // A sector is read when its first entry comes up. With 128-byte entries there are four to
        // a sector, so i = 5 lies in the second one at byte 128. A failed read ends the walk but
        // keeps what was found.
        if (i % per_sector == 0 && !read_sector(s, entries + i / per_sector, sector)) break;
        const uint8_t* e = sector + (i % per_sector) * entry_size;
        static constexpr uint8_t UNUSED[16] = {};
        // A skipped slot still counts, as the number is i + 1: slots 1 and 3 in use give
        // partitions 1 and 3.
        if (std::memcmp(at(e, gpt::TYPE_GUID), UNUSED, 16) == 0) continue;
        uint64_t first = get64(e, gpt::FIRST_LOW, gpt::FIRST_HIGH);
        uint64_t last = get64(e, gpt::LAST_LOW, gpt::LAST_HIGH);
        // `last` is inclusive, so 34 to 34 is one sector; a last before first would wrap to a huge
        // count.
        if (last < first) continue;
        add_partition(s, i + 1, first, last - first + 1, std::memcmp(at(e, gpt::TYPE_GUID), gpt::BASIC_DATA, 16) == 0,
                      out);
    }
    return PartitionTable::gpt;
}

}  // namespace

PartitionTable read_partitions(const fat::ByteSource& s, std::vector<Partition>& out) {
    out.clear();
    uint8_t sector[SECTOR];
    if (!read_sector(s, 0, sector) || get(sector, mbr::SIGNATURE) != mbr::BOOT_SIGNATURE) return PartitionTable::none;
    const uint8_t* entries = sector + mbr::ENTRIES_OFFSET;
    bool any = false;
    // This pass only judges, so a bad fourth entry rejects the table before the first has been
    // added.
    for (uint32_t i = 0; i < mbr::PRIMARY_COUNT; ++i) {
        const uint8_t* e = entries + i * mbr::ENTRY_SIZE;
        auto status = static_cast<uint8_t>(get(e, mbr::STATUS));
        auto type = static_cast<uint8_t>(get(e, mbr::TYPE));
        if (status != 0 && status != mbr::ACTIVE) return PartitionTable::none;  // boot code, not a table
        if (type == mbr::EMPTY) continue;
        if (get(e, mbr::FIRST_SECTOR) == 0 || get(e, mbr::SECTORS) == 0) return PartitionTable::none;
        any = true;
        // The entries after this one are not looked at, and a GPT that does not hold together
        // gives none instead of falling back on the MBR's entries.
        if (type == mbr::GPT_PROTECTIVE) return read_gpt(s, out);
    }
    if (!any) return PartitionTable::none;
    for (uint32_t i = 0; i < mbr::PRIMARY_COUNT; ++i) {
        const uint8_t* e = entries + i * mbr::ENTRY_SIZE;
        auto type = static_cast<uint8_t>(get(e, mbr::TYPE));
        if (type == mbr::EMPTY) continue;
        // The extended partition itself is not listed: as entry 2 beside a primary 1, it gives 1,
        // 5, 6 and no 2.
        if (is_extended(type)) {
            read_logical(s, get(e, mbr::FIRST_SECTOR), out);
            continue;
        }
        add_partition(s, i + 1, get(e, mbr::FIRST_SECTOR), get(e, mbr::SECTORS),
                      one_of(type, mbr::FAT_TYPES, sizeof mbr::FAT_TYPES), out);
    }
    // Logical partitions were read in the order of the primaries; number order puts them last.
    std::vector<Partition> sorted;
    // Two passes keep the order within each group: 1, 5, 6, 3 becomes 1, 3, 5, 6.
    for (const Partition& p : out) if (p.number < mbr::FIRST_LOGICAL) sorted.push_back(p);
    for (const Partition& p : out) if (p.number >= mbr::FIRST_LOGICAL) sorted.push_back(p);
    out = std::move(sorted);
    // The list can be empty even so, when the entries all start past the end of the image.
    return PartitionTable::mbr;
}

}  // namespace pc::media
