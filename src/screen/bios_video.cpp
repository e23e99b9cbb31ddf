#include "screen/bios_video.h"

#include "dos/bios_numbers.h"
#include "dos/registers.h"

namespace {
// The blocks are built as whole words, as interrupt_call reads them: a word read just after two
// byte writes to it waits for them (these calls come several times per character shown).
constexpr uint16_t word(int high, int low) { return static_cast<uint16_t>((high & 0xFF) << 8 | (low & 0xFF)); }

RegisterBlock video_function(uint8_t function, uint8_t al = 0) {
    RegisterBlock regs{};
    regs.x.ax = word(function, al);
    return regs;
}
}  // namespace

void bios_set_cursor(int row0, int column0) {
    RegisterBlock regs = video_function(VIDEO_SET_CURSOR);
    regs.x.dx = word(row0, column0);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_read_cursor(int* row0, int* column0) {
    RegisterBlock regs = video_function(VIDEO_READ_CURSOR);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    *row0 = regs.h.dh;
    *column0 = regs.h.dl;
}

void bios_scroll(int top0, int left0, int bottom0, int right0, int lines, uint8_t attribute, int direction) {
    RegisterBlock regs = video_function(direction == 0 ? VIDEO_SCROLL_UP : VIDEO_SCROLL_DOWN, static_cast<uint8_t>(lines));
    regs.x.bx = word(attribute, 0);
    regs.x.cx = word(top0, left0);
    regs.x.dx = word(bottom0, right0);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_write_cells(uint8_t character, uint8_t attribute, int count) {
    RegisterBlock regs = video_function(VIDEO_WRITE_CELLS, character);
    regs.x.bx = word(0, attribute);
    regs.x.cx = static_cast<uint16_t>(count);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

int bios_video_mode() {
    RegisterBlock regs = video_function(VIDEO_GET_MODE);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    return regs.h.al;
}
