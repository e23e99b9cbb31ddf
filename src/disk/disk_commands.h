// The commands that change the catalogue or a disk: F1 add, F2 update, F3 remove, F4 label.
#pragma once
#include <cstdint>

void add_disk(uint8_t* position_block, int16_t source_drive);
void update_disk(uint8_t* position_block, int16_t source_drive);
void remove_disk(uint8_t* position_block);
void label_disk(int16_t source_drive);
