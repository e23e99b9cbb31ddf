/*
 * Gathers directory records into items. read_items pulls records one at a time, drops those that
 * are not items of their own and joins the sections of a file spread over several records, relying
 * on their recorded order. Names are decoded once, from a file's first record, by the function for
 * the chosen hierarchy.
 */
#include "platform/cd/iso_directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fat/utf16.h"

namespace pc::cd {

namespace {

// The primary name without its version and the dot of an empty extension.
std::string primary_name(const Record& r) {
    const char* name = reinterpret_cast<const char*>(r.name);
    uint32_t length = r.name_length;
    if (const void* semicolon = std::memchr(name, ';', length))
        length = static_cast<uint32_t>(static_cast<const char*>(semicolon) - name);
    // "README.;1" becomes "README." above and "README" here; a name that is only a dot is left
    // alone.
    if (length > 1 && name[length - 1] == '.') --length;
    return std::string(name, length);
}

// The Joliet name without its version: the UCS-2 ';' and what follows.
std::string joliet_name(const Record& r) {
    uint32_t length = r.name_length;
    // Stepping by whole characters keeps a 3Bh byte that is half of another character from passing
    // for a semicolon.
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        if (r.name[i] == 0 && r.name[i + 1] == ';') {
            length = i;
            break;
        }
    }
    return joliet_utf8(r.name, length);
}

}  // namespace

std::string joliet_utf8(const uint8_t* bytes, uint32_t length) {
    std::vector<uint16_t> units(length / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    std::string out = fat::utf8_of_utf16(units.data(), static_cast<uint32_t>(units.size()));
    if (length % 2) fat::append_utf8(out, fat::REPLACEMENT_CHARACTER);  // half a character
    return out;
}

Status read_items(const Volume& v, const Extent& directory, Names names, std::vector<Item>& items) {
    items.clear();
    Extent bounded{directory.block, std::min(directory.size, MAX_DIRECTORY_BYTES)};
    auto reader = std::make_unique<DirectoryReader>();
    open_directory(bounded, *reader);
    Record r;
    // Says what the next record belongs to. Records flagged 80h, 80h, 0 make one item: the first
    // creates it, the second and third add their sections, and the third resets the state. A
    // continuation is recognised by this state alone; its own name and flags, apart from the
    // multi-extent bit, are not used.
    enum class Continues : uint8_t { no, item, passed_over } continues = Continues::no;
    for (;;) {
        Status s = next_record(v, *reader, r);
        // Reaching the end of a shortened extent means the directory went on past the limit, so it
        // is not reported as complete.
        if (s == Status::end) return bounded.size < directory.size ? Status::broken : Status::ok;
        if (s != Status::ok) return s;
        if (r.self() || r.parent()) continue;
        bool associated = (r.flags & record::ASSOCIATED) != 0;
        if (continues == Continues::item) {
            Item& item = items.back();
            item.sections.push_back(r.data);
            item.size += r.data.size;
        } else if (continues == Continues::no && !associated) {
            if (items.size() == MAX_ITEMS) return Status::broken;
            Item item{names == Names::joliet ? joliet_name(r) : primary_name(r), 0, {}, {r.data}, r.data.size};
            item.flags = static_cast<uint8_t>(r.flags & ~record::MULTI_EXTENT);
            std::memcpy(item.date, r.date, sizeof item.date);
            items.push_back(std::move(item));
        }
        // An associated file is passed over, all its sections with it.
        if ((r.flags & record::MULTI_EXTENT) == 0) continues = Continues::no;
        else if (continues == Continues::no) continues = associated ? Continues::passed_over : Continues::item;
    }
}

}  // namespace pc::cd
