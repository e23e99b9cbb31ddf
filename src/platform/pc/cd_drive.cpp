/*
 * Mounts a CD and answers directory searches from the root entries held in memory since the mount;
 * the fingerprint instead reads its block through the volume. Searches walk the entries in order
 * and give back the position of the match, so a caller goes on by passing that index plus one. A
 * fault in reading the root does not fail the mount: it stays in root_status and surfaces only
 * when search_cd has run past the entries that were kept.
 */
#include "platform/pc/cd_drive.h"

#include <cstring>

namespace pc {

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull, FNV_PRIME = 1099511628211ull;

uint8_t attribute_of(const cd::DosEntry& e) { return static_cast<uint8_t>(get(e.data(), fat::dir_entry::ATTRIBUTE)); }

void take(const cd::DosEntry& e, uint32_t index, fat::Found& found) {
    found.index = index;
    std::memcpy(found.entry, e.data(), fat::ENTRY_SIZE);
}

}  // namespace

bool mount_cd(const fat::ByteSource& source, CdDrive& cd) {
    if (cd::mount(source, cd.volume) != fat::Status::ok) return false;
    cd.root_status = cd::root_entries(cd.volume, cd.root);
    return true;
}

uint64_t cd_fingerprint(const CdDrive& cd) {
    uint8_t block[cd::BLOCK_SIZE];
    uint64_t hash = FNV_OFFSET;
    // An unreadable descriptor yields the bare starting value; the caller gets no separate error.
    if (cd::read_bytes(cd.volume, uint64_t{cd::FIRST_DESCRIPTOR_BLOCK} * cd::BLOCK_SIZE, block, sizeof block) != fat::Status::ok)
        return hash;
    for (uint8_t byte : block) hash = (hash ^ byte) * FNV_PRIME;
    return hash;
}

fat::Status search_cd(const CdDrive& cd, uint32_t index, const uint8_t pattern[fat::NAME_LENGTH], uint8_t mask,
                      fat::Found& found) {
    for (uint32_t i = index; i < cd.root.size(); ++i) {
        const cd::DosEntry& e = cd.root[i];
        if (fat::attribute_selected(attribute_of(e), mask) && fat::name_matches(pattern, e.data())) {
            take(e, i, found);
            return fat::Status::ok;
        }
    }
    return cd.root_status == fat::Status::ok ? fat::Status::end : cd.root_status;
}

fat::Status find_cd_label(const CdDrive& cd, const uint8_t pattern[fat::NAME_LENGTH], fat::Found& found) {
    for (uint32_t i = 0; i < cd.root.size(); ++i) {
        // The volume bit is tested directly, with no search mask involved.
        if ((attribute_of(cd.root[i]) & fat::ATTR_VOLUME) && fat::name_matches(pattern, cd.root[i].data())) {
            take(cd.root[i], i, found);
            return fat::Status::ok;
        }
    }
    return fat::Status::end;
}

}  // namespace pc
