/*
 * Runs DOS directory searches through one shared call that sorts the outcome into found, ended or
 * failed. The search state stays in the transfer area, so that area must remain in force and
 * untouched from find_first through the last find_next.
 */
#include "disk/directory_search.h"

#include "dos/data_segment.h"
#include "dos/dos_numbers.h"
#include "dos/registers.h"

namespace {

FindResult find(RegisterBlock& regs) {
    SegmentBlock segments;
    read_segments(&segments);
    segments.ds = data_segment();
    if ((msdos_call(&regs, &regs, &segments) & CARRY_FLAG) == 0) return FIND_FOUND;
    return (regs.x.ax == DOS_FILE_NOT_FOUND || regs.x.ax == DOS_NO_MORE_FILES) ? FIND_END : FIND_FAILED;
}

}  // namespace

FindResult find_first(const char* pattern, uint16_t attribute_mask) {
    RegisterBlock regs{};
    regs.h.ah = DOS_FIND_FIRST;
    regs.x.cx = attribute_mask;
    regs.x.dx = data_offset(pattern);
    return find(regs);
}

FindResult find_next() {
    RegisterBlock regs{};
    regs.h.ah = DOS_FIND_NEXT;
    return find(regs);
}
