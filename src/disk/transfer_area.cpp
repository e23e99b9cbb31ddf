/*
 * Asks DOS for the transfer area, returned in ES:BX, or sets it from DS:DX.
 */
#include "disk/transfer_area.h"

#include "dos/dos_numbers.h"
#include "dos/registers.h"

void get_transfer_area(uint16_t* segment, uint16_t* offset) {
    RegisterBlock regs{};
    regs.h.ah = DOS_GET_TRANSFER_AREA;
    SegmentBlock segments;
    read_segments(&segments);
    msdos_call(&regs, &regs, &segments);
    *segment = segments.es;
    *offset = regs.x.bx;
}

void set_transfer_area(uint16_t segment, uint16_t offset) {
    RegisterBlock regs{};
    regs.h.ah = DOS_SET_TRANSFER_AREA;
    regs.x.dx = offset;
    SegmentBlock segments;
    // Loads all segment registers first, so that replacing DS leaves the others at their current
    // values.
    read_segments(&segments);
    segments.ds = segment;
    msdos_call(&regs, &regs, &segments);
}
