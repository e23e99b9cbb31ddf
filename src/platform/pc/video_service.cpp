// Interrupt 10h: the video BIOS functions the program uses, on the text buffer of the current mode.
#include <algorithm>
#include <cstring>

#include "platform/pc/machine_state.h"
#include "platform/pc/memory.h"

namespace pc {
namespace {

uint8_t* cell(int row, int column) {
    uint16_t segment = machine.video_mode == 7 ? MONO_VIDEO_SEGMENT : COLOR_VIDEO_SEGMENT;
    return far_pointer(segment, static_cast<uint16_t>((row * SCREEN_COLUMNS + column) * 2), 2);
}

// Row by row over the rectangle's span of each row: every page of a listing blanks most of the
// screen this way.
void scroll(int top, int left, int bottom, int right, int lines, uint8_t attribute, bool up) {
    bottom = std::min(bottom, SCREEN_ROWS - 1);
    right = std::min(right, SCREEN_COLUMNS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    size_t span = static_cast<size_t>(right - left + 1) * 2;
    uint8_t blank[SCREEN_COLUMNS * 2];
    for (size_t at = 0; at < span; at += 2) {
        blank[at] = ' ';
        blank[at + 1] = attribute;
    }
    for (int i = 0; i < height; ++i) {
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        bool inside = up ? from <= bottom : from >= top;
        // From another row (the two never overlap), or blank.
        std::memcpy(cell(row, left), inside ? cell(from, left) : blank, span);
    }
}

void write_repeated(uint8_t character, uint8_t attribute, int count) {
    int position = machine.cursor_row * SCREEN_COLUMNS + machine.cursor_column;
    for (int i = 0; i < count && position + i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
        uint8_t* target = cell(0, position + i);
        target[0] = character;
        target[1] = attribute;
    }
}

void line_feed() {
    if (machine.cursor_row + 1 < SCREEN_ROWS) {
        ++machine.cursor_row;
        return;
    }
    uint8_t attribute = cell(machine.cursor_row, machine.cursor_column)[1];
    scroll(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, 1, attribute, true);
}

}  // namespace

// Teletype output at the cursor: the character keeps the cell's attribute; the screen scrolls.
void teletype(uint8_t character) {
    switch (character) {
    case 7: ring_bell(); return;
    case 8:
        if (machine.cursor_column > 0) --machine.cursor_column;
        return;
    case 10: line_feed(); return;
    case 13: machine.cursor_column = 0; return;
    default: break;
    }
    cell(machine.cursor_row, machine.cursor_column)[0] = character;
    if (++machine.cursor_column >= SCREEN_COLUMNS) {
        machine.cursor_column = 0;
        line_feed();
    }
}

void bios_video_service(Registers& r) {
    switch (high(r.ax)) {
    case 0x01:
        machine.cursor_start = high(r.cx);
        machine.cursor_end = low(r.cx);
        break;
    case 0x02:
        machine.cursor_row = std::min<uint8_t>(high(r.dx), SCREEN_ROWS - 1);
        machine.cursor_column = std::min<uint8_t>(low(r.dx), SCREEN_COLUMNS - 1);
        break;
    case 0x03:
        r.cx = make_word(machine.cursor_start, machine.cursor_end);
        r.dx = make_word(machine.cursor_row, machine.cursor_column);
        break;
    case 0x06:
    case 0x07:
        scroll(high(r.cx), low(r.cx), high(r.dx), low(r.dx), low(r.ax), high(r.bx), high(r.ax) == 0x06);
        break;
    case 0x09: write_repeated(low(r.ax), low(r.bx), r.cx); break;
    case 0x0E: teletype(low(r.ax)); break;
    case 0x0F:
        r.ax = make_word(SCREEN_COLUMNS, machine.video_mode);
        set_high(r.bx, 0);
        break;
    default: break;
    }
}

}  // namespace pc
