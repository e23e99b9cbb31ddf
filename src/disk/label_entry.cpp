/*
 * Gets a disk label from the keyboard and produces its two forms. enter_label prompts until the
 * line editor returns some text, derives the dotted name from it, and only then pads the text into
 * a key.
 */
#include "disk/label_entry.h"

#include <cstring>

#include "disk/label_case.h"
#include "dos/services.h"
#include "screen/screen_state.h"
#include "screen/windows.h"

namespace {
constexpr int16_t CURSOR_HIDDEN = 32;  // start line bit 5 hides the cursor
}

void edit_line(char* buffer, int16_t maximum, int16_t* count) {
    set_cursor_shape(static_cast<int16_t>(cursor_shape.start), static_cast<int16_t>(cursor_shape.end));
    int16_t held = 0;
    for (;;) {
        uint8_t code = static_cast<uint8_t>(read_raw_key());
        if (code == '\r') break;
        if (code == '\b') {
            if (held == 0) {
                sound_bell();
            } else {
                // A backspace only moves the cursor, so a blank wipes the character and a second
                // backspace returns to its place.
                console_output('\b');
                console_output(' ');
                console_output('\b');
                --held;
            }
        } else if (code == ' ' || code == '.' || code == '\\' || held == maximum) {
            sound_bell();
        } else {
            code = label_upper_case(code);
            buffer[held++] = static_cast<char>(code);
            console_output(code);
        }
    }
    buffer[held] = '\0';
    *count = held;
    set_cursor_shape(static_cast<int16_t>(cursor_shape.start + CURSOR_HIDDEN), static_cast<int16_t>(cursor_shape.end));
}

void prompt_label(char* target) {
    WindowHandle window = win_open(10, 10, 14, 70);
    int16_t count = 0;
    do {
        win_puts(window, "\f");
        win_puts(window, "Label name: ");
        edit_line(target, LABEL_MAXIMUM, &count);
    } while (count == 0);
    win_close(window);
}

void label_to_dotted(const char* label, char* dotted) {
    size_t length = std::strlen(label);
    // Nine characters are the first to need a dot: "ABCDEFGHI" becomes "ABCDEFGH.I". Eleven fill
    // the 13-byte target exactly, with dot and terminator.
    if (length >= 9) {
        std::memcpy(dotted, label, 8);
        dotted[8] = '.';
        std::strcpy(dotted + 9, label + 8);
    } else {
        std::strcpy(dotted, label);
    }
}

void enter_label(char* label, char* dotted) {
    prompt_label(label);
    label_to_dotted(label, dotted);
    // Padding overwrites the terminator of a shorter label, so it must follow the dotted form,
    // which relies on strlen. "AB" gets nine blanks.
    for (size_t i = std::strlen(label); i < LABEL_MAXIMUM; ++i) label[i] = ' ';
}
