/*
 * Asks for the order of a listing and turns the answer into a key number. choose_list_order()
 * draws the window, leaves the waiting to read_order_key(), and closes the window before it maps
 * the scan code. Callers use the number both to read records and to index sort_descriptions.
 */
#include "report/list_order.h"

#include <cstring>

#include "dos/services.h"
#include "screen/text_mode.h"
#include "screen/windows.h"
#include "store/catalog_record.h"

const char* const sort_descriptions[4] = {
    "Label",
    "File name, extension, Label name",
    "Label name, File name, ext",
    "File ext, name, Label name",
};

namespace {

const char* const choice_lines[] = {"F1:  Disk Label", "F2:  File name", "F3:  File extension"};

// A text of 14 characters starts at column 23: 30 - 14 / 2.
int16_t centred_column(const char* text) { return static_cast<int16_t>(30 - std::strlen(text) / 2); }

// Reads keys until Esc or F1 to F3; returns Esc or the scan code.
int16_t read_order_key() {
    for (;;) {
        int16_t key = read_raw_key();
        // A function key arrives as two reads, KEY_EXTENDED and then its scan code.
        while (key != KEY_EXTENDED && key != KEY_ESC) {
            sound_bell();
            key = read_raw_key();
        }
        if (key == KEY_ESC) return KEY_ESC;
        // Taken even when it is refused below, or the scan code would be read as the next key.
        int16_t scan = read_raw_key();
        if (scan == SCAN_F1 || scan == SCAN_F2 || scan == SCAN_F3) return scan;
        sound_bell();
    }
}

}  // namespace

int16_t choose_list_order() {
    WindowHandle window = win_open(10, 10, SCREEN_ROWS, 70);
    if (window < 0) return 0;
    const char* title = "List files by:";
    win_goto(window, 2, centred_column(title));
    win_puts(window, title);
    // All three lines start where the second one would be centred, flush under the title.
    int16_t column = centred_column(choice_lines[1]);
    for (int16_t i = 0; i < 3; ++i) {
        win_goto(window, static_cast<int16_t>(4 + i), column);
        win_puts(window, choice_lines[i]);
    }
    win_goto(window, 14, 3);
    win_puts(window, "Press F key or Esc to quit..");
    int16_t key = read_order_key();
    win_close(window);
    switch (key) {
    case SCAN_F1: return KEY_LABEL_NAME_EXT;
    case SCAN_F2: return KEY_NAME_EXT_LABEL;
    case SCAN_F3: return KEY_EXT_NAME_LABEL;
    default: return 0;
    }
}
