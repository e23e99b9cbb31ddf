/*
 * Shows short notices in coloured windows: message_box() waits for a key and closes its own box,
 * while wait_box() returns at once with the box still open.
 */
#include "screen/boxes.h"

#include "dos/services.h"
#include "screen/screen_state.h"
#include "screen/text_mode.h"

int16_t message_box(int16_t count, const char* const* lines) {
    WindowHandle box = win_open(21 - count, 1, 24, 40);
    if (box < 0) return -1;  // no window: nothing is shown and no key is taken
    win_set_colors(box, screen_colors.message.foreground, screen_colors.message.background);
    win_clear(box);
    // Nothing is added between the lines, so each brings its own line feed.
    for (int i = 0; i < count; ++i) win_puts(box, lines[i]);
    win_goto(box, count + 3, 1);
    win_puts(box, "Press any key to continue...");
    read_raw_key();
    return win_close(box);
}

WindowHandle wait_box() {
    WindowHandle box = win_open(20, 60, 24, SCREEN_COLUMNS);
    if (box < 0) return -1;
    win_set_colors(box, screen_colors.wait.foreground, screen_colors.wait.background);
    win_clear(box);
    win_puts(box, "One moment please..");
    return box;
}
