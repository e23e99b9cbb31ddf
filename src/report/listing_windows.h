// The windows of the two on-screen listings (F5, F6): a heading across the top, the body below
// it to the bottom of the screen, and the prompt that ends a page.
#pragma once
#include <cstdint>

#include "screen/windows.h"

// Rows 1 to `bottom`, in the heading colours, cleared; -1 when it cannot be opened.
WindowHandle open_heading_window(int16_t bottom);
// Rows `top` to the last, in the screen colours, cleared; when it cannot be opened, `heading` is
// closed and -1 given.
WindowHandle open_body_window(int16_t top, WindowHandle heading);
// "Press any key to continue.." on row `row` of `body`, and the key.
void wait_for_any_key(WindowHandle body, int16_t row);
