/*
 * Formats text and writes it straight into video memory, handling control characters itself.
 * con_printf() starts at the BIOS cursor, follows the position in local variables and sets the
 * cursor once at the end, so that successive calls continue one another. Characters are stored
 * with the current text_attr.
 */
#include "screen/console.h"

#include <cstdarg>
#include <cstdio>

#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "screen/bios_video.h"
#include "screen/text_mode.h"

uint8_t text_attr = 7;
char con_buffer[CON_BUFFER_SIZE];

namespace {

int con_count = 0;
constexpr uint16_t RETRACE_PORT = 0x3DA;
constexpr uint8_t VERTICAL_RETRACE = 0x08;

void wait_for_retrace() {
    // A retrace already under way ends the loop at once.
    while (!(pc::port_in(RETRACE_PORT) & VERTICAL_RETRACE)) {
    }
}

}  // namespace

uint16_t scr_segment_synced() {
    // Mode 7 is the monochrome text mode, which has its own segment and skips the wait.
    if (bios_video_mode() == 7) return pc::MONO_VIDEO_SEGMENT;
    wait_for_retrace();
    return pc::COLOR_VIDEO_SEGMENT;
}

int con_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int formatted = vsnprintf(con_buffer, sizeof con_buffer, format, args);
    va_end(args);
    // A longer text is cut at the buffer's end.
    con_count = formatted < 0 ? 0 : (formatted < CON_BUFFER_SIZE ? formatted : CON_BUFFER_SIZE - 1);
    con_buffer[con_count] = '\0';

    int row = 0, column = 0;  // from 0
    bios_read_cursor(&row, &column);
    uint8_t* video = pc::far_pointer(scr_segment_synced(), 0, SCREEN_BYTES);

    auto line_feed = [&] {
        column = 0;
        if (row < SCREEN_ROWS - 1) ++row;
    };
    for (const char* p = con_buffer; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == '\n') {
            line_feed();
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\b' && column > 0) {
            --column;
        } else if (c == '\f') {
            bios_scroll(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, 0, text_attr, 0);
            // Called only for its wait, before more text is written; the segment is already known.
            scr_segment_synced();
            row = column = 0;
        } else if (c == '\t') {
            column += 8;
            if (column >= SCREEN_COLUMNS - 1) line_feed();
        } else {
            // A cell is two bytes, character then attribute: with 80 columns, row 2, column 5 is
            // at offsets 330 and 331.
            video[(row * SCREEN_COLUMNS + column) * 2] = c;
            video[(row * SCREEN_COLUMNS + column) * 2 + 1] = text_attr;
            if (column == SCREEN_COLUMNS - 1) line_feed();
            else ++column;
        }
    }
    bios_set_cursor(row, column);
    return con_count;
}

int con_clear() { return con_printf("\f"); }
