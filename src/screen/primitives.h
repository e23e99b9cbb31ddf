// Screen primitives: cursor, cell writes, rectangle scroll and copy, display blanking.
// Rows and columns count from 1; rectangles are inclusive.
#pragma once
#include <cstdint>

// 1 while the display is in video mode 7; 1 at load, refreshed by scr_segment.
extern int16_t mono_display;

int16_t scr_set_cursor(int16_t row, int16_t column);
void scr_put_char(int16_t character);
void scr_put_run(int16_t count, int16_t character);
int16_t scr_put_column(int16_t count, int16_t character);
int16_t scr_scroll_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t lines, int16_t direction);
// direction 0: screen to buffer; 1: buffer to screen.
void scr_copy_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer, int16_t direction);
uint16_t scr_segment();
// The text buffer of the current video mode, where the BIOS writes (character, attribute, row by
// row); mono_display is left as it is.
uint8_t* scr_video_memory();
void scr_display_off();
void scr_display_on();
