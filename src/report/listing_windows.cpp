/*
 * Opens the heading and then the body window of a listing through one helper that colours and
 * clears them, and holds a page until a key is pressed.
 */
#include "report/listing_windows.h"

#include "dos/services.h"
#include "screen/screen_state.h"
#include "screen/text_mode.h"

namespace {

WindowHandle open_cleared(int16_t top, int16_t bottom, const ColorPair& colors) {
    WindowHandle window = win_open(top, 1, bottom, SCREEN_COLUMNS);
    if (window < 0) return window;
    win_set_colors(window, colors.foreground, colors.background);
    win_clear(window);
    return window;
}

}  // namespace

WindowHandle open_heading_window(int16_t bottom) { return open_cleared(1, bottom, screen_colors.heading); }

WindowHandle open_body_window(int16_t top, WindowHandle heading) {
    WindowHandle body = open_cleared(top, SCREEN_ROWS, screen_colors.screen);
    // With the heading closed here, a caller that gets -1 can return with nothing left to close.
    if (body < 0) win_close(heading);
    return body;
}

void wait_for_any_key(WindowHandle body, int16_t row) {
    win_goto(body, row, 1);
    win_puts(body, "Press any key to continue..");
    read_raw_key();
}
