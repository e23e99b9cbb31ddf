#include "screen/bios_video.h"

#include "dos/bios_numbers.h"
#include "dos/registers.h"

namespace {
RegisterBlock video_function(uint8_t function) {
    RegisterBlock regs{};
    regs.h.ah = function;
    return regs;
}
}  // namespace

void bios_set_cursor(int row0, int column0) {
    RegisterBlock regs = video_function(VIDEO_SET_CURSOR);
    regs.h.dh = static_cast<uint8_t>(row0);
    regs.h.dl = static_cast<uint8_t>(column0);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_read_cursor(int* row0, int* column0) {
    RegisterBlock regs = video_function(VIDEO_READ_CURSOR);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    *row0 = regs.h.dh;
    *column0 = regs.h.dl;
}

void bios_scroll(int top0, int left0, int bottom0, int right0, int lines, uint8_t attribute, int direction) {
    RegisterBlock regs = video_function(direction == 0 ? VIDEO_SCROLL_UP : VIDEO_SCROLL_DOWN);
    regs.h.al = static_cast<uint8_t>(lines);
    regs.h.bh = attribute;
    regs.h.ch = static_cast<uint8_t>(top0);
    regs.h.cl = static_cast<uint8_t>(left0);
    regs.h.dh = static_cast<uint8_t>(bottom0);
    regs.h.dl = static_cast<uint8_t>(right0);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void bios_write_cells(uint8_t character, uint8_t attribute, int count) {
    RegisterBlock regs = video_function(VIDEO_WRITE_CELLS);
    regs.h.al = character;
    regs.h.bl = attribute;
    regs.x.cx = static_cast<uint16_t>(count);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

int bios_video_mode() {
    RegisterBlock regs = video_function(VIDEO_GET_MODE);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    return regs.h.al;
}
