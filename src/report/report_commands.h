// The listings and the help viewer, as the menu runs them: F5 label list, F6 screen listing,
// F7 listing file, F9 help.
#pragma once
#include <cstdint>

void list_labels(uint8_t* position_block);
void list_to_screen(uint8_t* position_block);
void list_to_file(uint8_t* position_block);
void show_help();
