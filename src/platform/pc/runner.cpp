/*
 * Runs the program's entry and turns text-mode screen memory, two bytes a cell with the character
 * first, into UTF-8.
 */
#include "platform/pc/runner.h"

#include "platform/pc/cp437.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"

namespace pc {

int run_entry(ProgramEntry entry, int argc, char** argv) {
    try {
        return entry(argc, argv);
    } catch (const ProgramTerminated& ended) {
        // Other exceptions pass through to the caller.
        return ended.exit_code;
    }
}

std::string screen_row_utf8(const uint8_t* screen, int row) {
    std::string out;
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        out += cp437_utf8(screen[(row * SCREEN_COLUMNS + column) * 2]);
    return out;
}

std::string screen_text(const uint8_t* screen) {
    std::string rows[SCREEN_ROWS];
    int first = -1, last = -1;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        int end = SCREEN_COLUMNS;
        while (end > 0) {
            uint8_t c = screen[(row * SCREEN_COLUMNS + end - 1) * 2];
            // Codes 0 and 0xFF count as blanks too; a row holding AB and then blanks stops with
            // end at 2.
            if (c != ' ' && c != 0 && c != 0xFF) break;
            --end;
        }
        for (int column = 0; column < end; ++column) rows[row] += cp437_utf8(screen[(row * SCREEN_COLUMNS + column) * 2]);
        if (end > 0) {
            if (first < 0) first = row;
            last = row;
        }
    }
    std::string out;
    // On a blank screen first stays -1 and the result is empty; blank rows between filled ones
    // remain as bare line feeds.
    for (int row = first; first >= 0 && row <= last; ++row) out += rows[row] + "\n";
    return out;
}

}  // namespace pc
