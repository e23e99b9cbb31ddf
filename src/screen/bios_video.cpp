/*
 * Wraps the video interrupt: each function packs its arguments into a register block, has
 * interrupt_call() run on it, and reads any answer back from the same block.
 */
#include "screen/bios_video.h"

#include "dos/bios_numbers.h"
#include "dos/registers.h"

namespace {
// The blocks are built whole (register_block), as interrupt_call reads them.
constexpr uint16_t word(int high, int low) { return static_cast<uint16_t>((high & 0xFF) << 8 | (low & 0xFF)); }
}  // namespace

void bios_set_cursor(int row0, int column0) {
    // DX holds the row in its high byte and the column in its low one: row 4, column 10 is 040Ah.
    RegisterBlock regs = register_block(word(VIDEO_SET_CURSOR, 0), 0, 0, word(row0, column0));
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_read_cursor(int* row0, int* column0) {
    RegisterBlock regs = register_block(word(VIDEO_READ_CURSOR, 0));
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    *row0 = regs.h.dh;
    *column0 = regs.h.dl;
}

void bios_scroll(int top0, int left0, int bottom0, int right0, int lines, uint8_t attribute, int direction) {
    // With 0 lines the BIOS blanks the whole rectangle in the attribute, which is how con_printf()
    // clears the screen.
    RegisterBlock regs = register_block(word(direction == 0 ? VIDEO_SCROLL_UP : VIDEO_SCROLL_DOWN, lines), word(attribute, 0),
                                        word(top0, left0), word(bottom0, right0));
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_write_cells(uint8_t character, uint8_t attribute, int count) {
    // The BIOS writes the cells from the cursor on and leaves the cursor where it is.
    RegisterBlock regs = register_block(word(VIDEO_WRITE_CELLS, character), word(0, attribute), static_cast<uint16_t>(count));
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

int bios_video_mode() {
    RegisterBlock regs = register_block(word(VIDEO_GET_MODE, 0));
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    return regs.h.al;
}
