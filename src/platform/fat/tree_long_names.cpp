#include "platform/fat/tree_long_names.h"

namespace pc::fat {

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;  // for a half of a surrogate pair alone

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

bool high_surrogate(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool low_surrogate(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-16 (as Windows writes long names; UCS-2 is its subset) up to NAME_END, into UTF-8.
std::string utf8_of(const uint16_t* text, uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length && text[i] != long_name::NAME_END; ++i) {
        uint32_t c = text[i];
        if (high_surrogate(c) && i + 1 < length && low_surrogate(text[i + 1])) {
            append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, high_surrogate(c) || low_surrogate(c) ? REPLACEMENT : c);
        }
    }
    return out;
}

void copy_characters(uint16_t* to, const uint8_t* slot, Field piece) {
    for (uint32_t i = 0; i < piece.size / 2; ++i) to[i] = get16(at(slot, piece) + 2 * i);
}

}  // namespace

uint8_t short_name_checksum(const uint8_t* entry) {
    uint8_t sum = 0;
    const uint8_t* name = at(entry, dir_entry::FULL_NAME);
    for (uint32_t i = 0; i < dir_entry::FULL_NAME.size; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

void drop_long_name(LongNameSlots& slots) {
    slots.count = 0;
    slots.next = 0;
}

void take_long_name_slot(LongNameSlots& slots, const uint8_t* slot) {
    namespace l = long_name;
    uint32_t order = get(slot, l::ORDER);
    uint32_t number = order & l::ORDER_MASK;
    uint8_t checksum = static_cast<uint8_t>(get(slot, l::CHECKSUM));
    if (order & l::LAST_SLOT) {
        drop_long_name(slots);
        if (number == 0 || number > l::MAX_SLOTS || get(slot, l::TYPE) != 0) return;
        slots.count = number;
        slots.checksum = checksum;
    } else if (slots.next == 0 || number != slots.next || checksum != slots.checksum || get(slot, l::TYPE) != 0) {
        drop_long_name(slots);
        return;
    }
    uint16_t* to = slots.characters + (number - 1) * l::SLOT_CHARACTERS;
    copy_characters(to, slot, l::NAME_1);
    copy_characters(to + l::NAME_1.size / 2, slot, l::NAME_2);
    copy_characters(to + (l::NAME_1.size + l::NAME_2.size) / 2, slot, l::NAME_3);
    slots.next = number - 1;
}

std::string long_name_of(LongNameSlots& slots, const uint8_t* entry) {
    bool whole = slots.count != 0 && slots.next == 0 && slots.checksum == short_name_checksum(entry);
    std::string name = whole ? utf8_of(slots.characters, slots.count * long_name::SLOT_CHARACTERS) : std::string();
    drop_long_name(slots);
    return name;
}

}  // namespace pc::fat
