/*
 * Gathers one file at a time: collect_begin resets the state, collect_bytes adds to held until the
 * kind can be decided, and collect_end lists the archive and stores the result under the entry's
 * index. The listings outlive the file, so append_members can later turn them into entries. The
 * buffer is released as soon as it has no further use.
 */
#include "archive_collect.h"

#include <algorithm>
#include <cstring>

#include "archive_list.h"

namespace {

bool listing_on = true;

// The entry of a member, under the archive's path.
DeepEntry member_entry(const std::string& archive_path, const ArchiveMember& m) {
    DeepEntry e{};
    e.path = archive_path + "\\" + m.path;
    e.attributes = m.attributes;
    // The entry's size has 32 bits: a member of 5 GiB is entered as 4294967295.
    e.size = static_cast<uint32_t>(std::min<uint64_t>(m.size, UINT32_MAX));
    e.date = m.date;
    e.time = m.time;
    e.damaged = m.damaged;
    e.archive_damaged = m.damaged;
    e.hashed = m.has_crc32;
    e.crc32 = m.crc32;
    e.crc32_only = m.has_crc32 && !m.has_sha256;
    if (m.has_sha256) std::memcpy(e.sha256, m.sha256, SHA256_SIZE);
    return e;
}

void decide(ArchiveCollector& c) {
    c.looking = false;
    c.kind = archive_kind(c.held.data(), c.held.size());
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    if (c.kind == ArchiveKind::none) std::vector<uint8_t>().swap(c.held);
}

}  // namespace

void set_archive_listing(bool on) { listing_on = on; }
bool archive_listing() { return listing_on; }

void collect_begin(ArchiveCollector& c) {
    c.held.clear();
    c.kind = ArchiveKind::none;
    c.looking = true;
    c.too_big = false;
}

void collect_bytes(ArchiveCollector& c, const uint8_t* data, uint32_t length) {
    // Once the kind is decided, only an archive within the limit still needs its bytes.
    if (!c.looking && (c.kind == ArchiveKind::none || c.too_big)) return;
    if (c.held.size() + length > ARCHIVE_HOLD_LIMIT) {
        c.too_big = true;
        std::vector<uint8_t>().swap(c.held);
        return;
    }
    c.held.insert(c.held.end(), data, data + length);
    if (c.looking && c.held.size() >= ARCHIVE_MAGIC_SIZE) decide(c);
}

void collect_end(ArchiveCollector& c, uint32_t entry) {
    // A file shorter than ARCHIVE_MAGIC_SIZE is still undecided here, so it is judged by all it
    // has.
    if (c.looking && !c.too_big) decide(c);
    if (c.too_big) {
        // Only a file that began as an archive says so.
        if (c.kind != ArchiveKind::none) {
            ArchiveListing listing;
            listing.warnings.push_back("it is larger than 64 MiB; its members are not listed");
            c.listings[entry] = std::move(listing);
        }
    } else if (c.kind != ArchiveKind::none) {
        c.listings[entry] = list_archive(c.kind, c.held.data(), c.held.size());
    }
    std::vector<uint8_t>().swap(c.held);
    c.kind = ArchiveKind::none;
    c.looking = false;
}

void append_members(const ArchiveCollector& c, uint32_t index, std::vector<DeepEntry>& entries,
                    std::vector<std::string>& warnings) {
    auto found = c.listings.find(index);
    if (found == c.listings.end()) return;
    const ArchiveListing& listing = found->second;
    // A copy, because the push_backs below may reallocate entries and leave a reference dangling.
    const std::string archive_path = entries.back().path;
    if (listing.damaged) {
        // Must come before damaged is set: it records whether the archive's contents are the only
        // reason for the mark.
        entries.back().archive_damaged = !entries.back().damaged;
        entries.back().damaged = true;
        warnings.push_back(archive_path + ": the archive is damaged: " + listing.damage +
                           "; what could be read of it was catalogued");
    }
    for (const std::string& w : listing.warnings) warnings.push_back(archive_path + ": " + w);
    for (const ArchiveMember& m : listing.members) entries.push_back(member_entry(archive_path, m));
}
