// The DOS disk transfer area: where find and label searches write what they found.
#pragma once
#include <cstdint>

// DOS 2Fh: the current transfer area.
void get_transfer_area(uint16_t* segment, uint16_t* offset);
// DOS 1Ah: makes segment:offset the transfer area.
void set_transfer_area(uint16_t segment, uint16_t offset);
