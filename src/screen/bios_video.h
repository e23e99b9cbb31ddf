// The video BIOS calls that the console writer and the primitives share (interrupt 10h).
#pragma once
#include <cstdint>

void bios_set_cursor(int row0, int column0);              // function 02h, page 0, from 0
void bios_read_cursor(int* row0, int* column0);           // function 03h, page 0
void bios_scroll(int top0, int left0, int bottom0, int right0, int lines, uint8_t attribute, int direction);
void bios_write_cells(uint8_t character, uint8_t attribute, int count);  // function 09h
int bios_video_mode();                                    // function 0Fh
