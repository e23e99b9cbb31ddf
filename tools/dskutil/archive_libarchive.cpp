#include "archive_libarchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Reader = std::unique_ptr<struct archive, int (*)(struct archive*)>;

constexpr size_t READ_BLOCK = 64 * 1024;

// Only the format the content named is enabled: libarchive never guesses another.
void support(struct archive* a, ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::zip: archive_read_support_format_zip(a); break;
    case ArchiveKind::lha: archive_read_support_format_lha(a); break;
    case ArchiveKind::cab: archive_read_support_format_cab(a); break;
    case ArchiveKind::seven_zip: archive_read_support_format_7zip(a); break;
    case ArchiveKind::rar:
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        break;
    default: break;
    }
}

// The name as stored: the archive's bytes where libarchive has them, else its UTF-8.
std::string stored_name(struct archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    std::string path = name ? name : "";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

ArchiveMember member_of(struct archive_entry* entry) {
    ArchiveMember m{};
    m.path = stored_name(entry);
    bool directory = archive_entry_filetype(entry) == AE_IFDIR;
    if (directory) {
        m.attributes = DOS_DIRECTORY;
        while (m.path.size() > 1 && m.path.back() == '\\') m.path.pop_back();
    } else {
        if (!(archive_entry_perm(entry) & 0222)) m.attributes = DOS_READ_ONLY;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            m.size = static_cast<uint64_t>(archive_entry_size(entry));
    }
    if (archive_entry_mtime_is_set(entry)) {
        uint32_t stamp = dos_date_time(archive_entry_mtime(entry));
        m.date = static_cast<uint16_t>(stamp >> 16);
        m.time = static_cast<uint16_t>(stamp & 0xFFFF);
    }
    return m;
}

enum class Unpacked { whole, over_limit, unsupported, failed, fatal };

// A method libarchive does not unpack (PKZIP 1's shrink and implode, some of LHA's) is no damage.
// Its readers tell it only in their messages, each of which says so in one of these words.
bool unsupported(struct archive* a) {
    const char* said = archive_error_string(a);
    return said && (std::strstr(said, "nsupported") || std::strstr(said, "not supported"));
}

// How many bytes of a member of `declared` size (-1: not stored) may be unpacked; 0: none.
uint64_t allowance(int64_t declared, size_t archive_size) {
    uint64_t cap = std::min(MEMBER_UNPACK_LIMIT, uint64_t{archive_size} * MEMBER_RATIO_LIMIT);
    return declared >= 0 && static_cast<uint64_t>(declared) > cap ? 0 : cap;
}

// The member's content, up to `allowed` bytes.
Unpacked unpack(struct archive* a, uint64_t allowed, std::vector<uint8_t>& content) {
    content.clear();
    uint8_t block[READ_BLOCK];
    for (;;) {
        la_ssize_t n = archive_read_data(a, block, sizeof block);
        if (n == 0) return Unpacked::whole;
        if (n < 0 && unsupported(a)) return Unpacked::unsupported;
        if (n < 0) return n == ARCHIVE_FATAL ? Unpacked::fatal : Unpacked::failed;
        if (content.size() + static_cast<size_t>(n) > allowed) return Unpacked::over_limit;
        content.insert(content.end(), block, block + n);
    }
}

// A reader of the one format; null when libarchive cannot make one.
Reader new_reader(ArchiveKind kind) {
    Reader reader(archive_read_new(), archive_read_free);
    if (reader) support(reader.get(), kind);
    return reader;
}

// What all regular members declare they unpack to, read from the headers alone: libarchive then
// passes over their content without unpacking it, where skipping a member after one that was read
// unpacks the rest of its solid block (7z, RAR, CAB), whatever its size.
uint64_t declared_total(ArchiveKind kind, const uint8_t* bytes, size_t size) {
    Reader reader = new_reader(kind);
    if (!reader || archive_read_open_memory(reader.get(), bytes, size) != ARCHIVE_OK) return 0;
    uint64_t total = 0;
    struct archive_entry* entry;
    for (size_t n = 0; n < ARCHIVE_MEMBER_LIMIT && archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN; ++n)
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry))
            total += static_cast<uint64_t>(std::max<int64_t>(archive_entry_size(entry), 0));
    return total;
}

void damaged(ArchiveListing& listing, const std::string& what, struct archive* a) {
    const char* said = archive_error_string(a);
    mark_damaged(listing, what + (said ? " (" + std::string(said) + ")" : ""));
}

}  // namespace

void list_with_libarchive(ArchiveKind kind, const uint8_t* bytes, size_t size, ArchiveListing& listing,
                          UnpackBudget& budget, const MemberContent& content) {
    Reader reader = new_reader(kind);
    if (!reader) {
        mark_damaged(listing, "libarchive could not be started");
        return;
    }
    struct archive* a = reader.get();
    if (archive_read_open_memory(a, bytes, size) != ARCHIVE_OK) {
        damaged(listing, "it cannot be opened", a);
        return;
    }
    // Content is read only when all of it fits the budget, which it then takes whole: no skip can
    // unpack past it. A member of no declared size is read up to its own limits.
    uint64_t total = declared_total(kind, bytes, size);
    bool affordable = total <= budget.left;
    if (affordable) budget.left -= total;
    std::vector<uint8_t> data;
    bool told_method = false;
    for (;;) {
        struct archive_entry* entry;
        int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) return;
        if (rc < ARCHIVE_WARN) {
            damaged(listing, "the header after " + std::to_string(listing.members.size()) + " members cannot be read", a);
            return;
        }
        if (listing.members.size() >= ARCHIVE_MEMBER_LIMIT) {
            listing.warnings.push_back(MEMBER_LIMIT_WARNING);
            return;
        }
        listing.members.push_back(member_of(entry));
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_is_encrypted(entry)) continue;
        int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        uint64_t allowed = affordable ? allowance(declared, size) : 0;
        if (declared < 0) allowed = std::min(allowed, budget.left);
        Unpacked unpacked = allowed == 0 ? Unpacked::over_limit : unpack(a, allowed, data);
        if (declared < 0) budget.left -= std::min<uint64_t>(budget.left, data.size());
        switch (unpacked) {
        case Unpacked::whole:
            listing.members.back().size = data.size();
            content(listing, data.data(), data.size());
            break;
        case Unpacked::over_limit:
            if (!budget.told) listing.warnings.push_back(UNPACK_LIMITS_WARNING);
            budget.told = true;
            break;
        case Unpacked::unsupported:
            if (!told_method) listing.warnings.push_back(UNSUPPORTED_METHOD_WARNING);
            told_method = true;
            break;
        case Unpacked::failed:
            listing.members.back().damaged = true;
            damaged(listing, "the member " + listing.members.back().path + " fails its check", a);
            break;
        case Unpacked::fatal:
            listing.members.back().damaged = true;
            damaged(listing, "it cannot be read past the member " + listing.members.back().path, a);
            return;
        }
    }
}
