// VFAT long names: the slots that stand before an 8.3 entry (last part first), gathered and
// checked against that entry (every slot numbered in turn, each with the checksum of its 8.3
// name), and given in UTF-8. A sequence that is cut, misnumbered or belongs to another name is
// dropped: the entry keeps only its 8.3 name.
#pragma once
#include <cstdint>
#include <string>

#include "platform/fat/fat_layouts.h"

namespace pc::fat {

struct LongNameSlots {
    uint16_t characters[long_name::MAX_SLOTS * long_name::SLOT_CHARACTERS];
    uint32_t count;  // slots of the sequence begun; 0: none
    uint32_t next;   // the number the next slot must have; 0 once slot 1 is in
    uint8_t checksum;
};

// The checksum a long name's slots carry of the 11-character name at `entry`.
uint8_t short_name_checksum(const uint8_t* entry);

// Forgets any sequence (after an entry that is neither a slot nor an 8.3 entry, such as a deleted one).
void drop_long_name(LongNameSlots& slots);

// Takes one long-name slot in directory order.
void take_long_name_slot(LongNameSlots& slots, const uint8_t* slot);

// The long name the gathered slots give the 8.3 entry `entry`, in UTF-8; empty when they give
// none. The slots are forgotten either way.
std::string long_name_of(LongNameSlots& slots, const uint8_t* entry);

}  // namespace pc::fat
