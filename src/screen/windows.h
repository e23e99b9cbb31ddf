// Stacked text windows with saved backgrounds and frames. The top window wears a double frame,
// the others a single one; closing any window puts back what it covered.
#pragma once
#include <cstdint>

using WindowHandle = int16_t;

struct WindowSlot {
    int16_t in_use;
    int16_t top, left, bottom, right;
    int16_t below, above;
    int16_t attr;
    int16_t cur_row, cur_col;
    uint8_t* saved;
};

constexpr int MAX_WINDOWS = 25;
extern WindowSlot window_table[MAX_WINDOWS];
extern int16_t open_window_count;
extern WindowHandle top_window;

WindowHandle win_open(int16_t top, int16_t left, int16_t bottom, int16_t right);
int16_t win_close(WindowHandle h);
int16_t win_raise(WindowHandle h);
void win_scroll(WindowHandle h, int16_t lines, int16_t direction);
void win_goto(WindowHandle h, int16_t row, int16_t col);
void win_puts(WindowHandle h, const char* text);
void win_clear(WindowHandle h);
void win_set_colors(WindowHandle h, int16_t foreground, int16_t background);
// direction 1 up, 2 right, 3 down, 4 left; a move past the screen's edge does nothing.
void win_move(WindowHandle h, int16_t direction);
uint8_t set_text_attr(int16_t foreground, int16_t background);
void draw_double_frame(int16_t top, int16_t left, int16_t bottom, int16_t right);
void draw_single_frame(int16_t top, int16_t left, int16_t bottom, int16_t right);
void explode_open(int16_t top, int16_t left, int16_t bottom, int16_t right);
