#include "platform/fat/tree_long_names.h"

#include "platform/fat/utf16.h"

namespace pc::fat {

namespace {

// The name's characters up to NAME_END, into UTF-8.
std::string utf8_of(const uint16_t* text, uint32_t length) {
    uint32_t count = 0;
    while (count < length && text[count] != long_name::NAME_END) ++count;
    return utf8_of_utf16(text, count);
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
