// The console writer: printf-like text written at the hardware cursor straight into video memory.
#pragma once
#include <cstdint>

// The attribute of every cell written; 7 at load.
extern uint8_t text_attr;

constexpr int CON_BUFFER_SIZE = 500;
extern char con_buffer[CON_BUFFER_SIZE];

// Formats into con_buffer (cut at its end) and writes at the cursor; returns the formatted count.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Blanks the screen in text_attr and homes the cursor.
int con_clear();
// The video segment, after a retrace wait on the colour display.
uint16_t scr_segment_synced();
