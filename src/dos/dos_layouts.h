// The buffers the program hands DOS, field by field: the extended FCB of the label search (and
// what it writes to the transfer area), and the transfer area of find first and next.
#pragma once
#include <cstdint>

#include "dos/little_endian.h"

// An extended FCB: FFh, five reserved bytes and the attribute, before an ordinary FCB's drive
// (0: the default, 1 = A) and 11-character name.
namespace extended_fcb {
constexpr Field FLAG{0, 1};
constexpr Field RESERVED = field_after(FLAG, 5);
constexpr Field ATTRIBUTE = field_after(RESERVED, 1);
constexpr Field DRIVE = field_after(ATTRIBUTE, 1);
constexpr Field NAME = field_after(DRIVE, 11);
constexpr uint8_t EXTENDED = 0xFF;
}  // namespace extended_fcb
// What the search writes has the same header, then the directory entry found: the entry's name
// lies where the FCB's name did.

// The transfer area of find first and next: DOS's own search state, then what was found.
namespace find_area {
constexpr Field SEARCH_STATE{0, 21};
constexpr Field ATTRIBUTE = field_after(SEARCH_STATE, 1);
constexpr Field TIME = field_after(ATTRIBUTE, 2);
constexpr Field DATE = field_after(TIME, 2);
constexpr Field SIZE = field_after(DATE, 4);
constexpr Field NAME = field_after(SIZE, 13);  // NAME.EXT, NUL-terminated
constexpr uint16_t BYTES = field_end(NAME);
}  // namespace find_area
