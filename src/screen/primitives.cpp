/*
 * Turns the callers' cells and rectangles, counted from 1, into BIOS calls that count from 0, and
 * copies whole rectangles directly to and from video memory. Single characters and runs go out in
 * text_attr at the hardware cursor, which is then read back and moved on. scr_segment refreshes
 * mono_display, and the display on and off calls go by that value.
 */
#include "screen/primitives.h"

#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "screen/bios_video.h"
#include "screen/console.h"
#include "screen/text_mode.h"

int16_t mono_display = 1;

namespace {

constexpr uint16_t STATUS_PORT = 0x3DA, MODE_PORT = 0x3D8;
constexpr uint8_t VERTICAL_RETRACE = 0x08;
constexpr uint8_t MODE_VIDEO_OFF = 0x21, MODE_VIDEO_ON = 0x29;

// The cursor one cell to the right; from column 80 to column 1 of the next row, and never past
// the last cell of the screen.
void advance_cursor(int columns) {
    int row = 0, column = 0;
    bios_read_cursor(&row, &column);
    // Row 0, column 79 plus 1 gives 80, which divides back into row 1, column 0.
    int position = row * SCREEN_COLUMNS + column + columns;
    if (position > SCREEN_CELLS - 1) position = SCREEN_CELLS - 1;
    bios_set_cursor(position / SCREEN_COLUMNS, position % SCREEN_COLUMNS);
}

}  // namespace

int16_t scr_set_cursor(int16_t row, int16_t column) {
    bios_set_cursor(row - 1, column - 1);
    return 0;
}

void scr_put_char(int16_t character) {
    bios_write_cells(static_cast<uint8_t>(character), text_attr, 1);
    advance_cursor(1);
}

void scr_put_run(int16_t count, int16_t character) {
    if (count <= 0) return;
    bios_write_cells(static_cast<uint8_t>(character), text_attr, count);
    advance_cursor(count);
}

// The BIOS write leaves the cursor in place, so it is set for each cell and ends on the last one
// written. Frame drawing depends on this: its next scr_put_char replaces that cell with the
// corner.
int16_t scr_put_column(int16_t count, int16_t character) {
    int row = 0, column = 0;
    bios_read_cursor(&row, &column);
    for (int i = 0; i < count; ++i) {
        bios_set_cursor(row + i, column);
        bios_write_cells(static_cast<uint8_t>(character), text_attr, 1);
    }
    return 0;
}

// The BIOS takes 0 lines as blanking the whole rectangle, which clearing a window relies on.
int16_t scr_scroll_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t lines, int16_t direction) {
    bios_scroll(top - 1, left - 1, bottom - 1, right - 1, lines, text_attr, direction);
    return 0;
}

void scr_copy_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer, int16_t direction) {
    uint8_t* video = pc::far_pointer(scr_segment(), 0, SCREEN_BYTES);
    // Top 2, left 3 gives 160 + 4 = 164. The buffer holds the rows packed without gaps, and
    // nothing is clipped.
    int offset = (top - 1) * ROW_BYTES + (left - 1) * 2;
    int row_length = (right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row) {
        if (direction == 0) std::memcpy(buffer, video + offset, row_length);
        else std::memcpy(video + offset, buffer, row_length);
        offset += ROW_BYTES;
        buffer += row_length;
    }
}

uint16_t scr_segment() {
    mono_display = bios_video_mode() == 7 ? 1 : 0;
    return mono_display ? pc::MONO_VIDEO_SEGMENT : pc::COLOR_VIDEO_SEGMENT;
}

uint8_t* scr_video_memory() {
    return pc::far_pointer(bios_video_mode() == 7 ? pc::MONO_VIDEO_SEGMENT : pc::COLOR_VIDEO_SEGMENT, 0, SCREEN_BYTES);
}

// Until scr_segment first runs, mono_display is 1 and this returns at once.
void scr_display_off() {
    if (mono_display == 1) return;
    while (!(pc::port_in(STATUS_PORT) & VERTICAL_RETRACE)) {
    }
    pc::port_out(MODE_PORT, MODE_VIDEO_OFF);
}

void scr_display_on() {
    if (mono_display == 1) return;
    pc::port_out(MODE_PORT, MODE_VIDEO_ON);
}
