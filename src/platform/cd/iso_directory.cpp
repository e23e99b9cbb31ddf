#include "platform/cd/iso_directory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace pc::cd {

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The primary name without its version and the dot of an empty extension.
std::string primary_name(const Record& r) {
    const char* name = reinterpret_cast<const char*>(r.name);
    uint32_t length = r.name_length;
    if (const void* semicolon = std::memchr(name, ';', length))
        length = static_cast<uint32_t>(static_cast<const char*>(semicolon) - name);
    if (length > 1 && name[length - 1] == '.') --length;
    return std::string(name, length);
}

// The Joliet name without its version: the UCS-2 ';' and what follows.
std::string joliet_name(const Record& r) {
    uint32_t length = r.name_length;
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
    std::string out;
    uint32_t units = length / 2;
    for (uint32_t i = 0; i < units; ++i) {
        uint32_t c = (uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1];
        uint32_t next = i + 1 < units ? (uint32_t{bytes[2 * i + 2]} << 8) | bytes[2 * i + 3] : 0;
        if (high_surrogate(c) && low_surrogate(next)) {
            append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            append_utf8(out, high_surrogate(c) || low_surrogate(c) ? REPLACEMENT : c);
        }
    }
    if (length % 2) append_utf8(out, REPLACEMENT);
    return out;
}

Status read_items(const Volume& v, const Extent& directory, Names names, std::vector<Item>& items) {
    items.clear();
    Extent bounded{directory.block, std::min(directory.size, MAX_DIRECTORY_BYTES)};
    auto reader = std::make_unique<DirectoryReader>();
    open_directory(bounded, *reader);
    Record r;
    enum class Continues : uint8_t { no, item, passed_over } continues = Continues::no;
    for (;;) {
        Status s = next_record(v, *reader, r);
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
