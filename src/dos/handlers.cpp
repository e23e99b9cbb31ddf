/*
 * Holds the interrupt handlers and the table that pairs each with its code segment offset.
 */
#include "dos/handlers.h"

#include "dos/registers.h"

void critical_error_handler(pc::Registers& regs) { regs.ax = 0; }

// Sets the interrupt flag in the register image, leaving the other flags alone.
void ctrl_break_handler(pc::Registers& regs) { regs.flags |= pc::INTERRUPT_FLAG; }

uint16_t code_segment() {
    SegmentBlock segments;
    read_segments(&segments);
    return segments.cs;
}

const pc::CodeEntry* program_code(size_t* count) {
    // Static, because the caller receives a pointer to it.
    static const pc::CodeEntry table[] = {
        {CRITICAL_ERROR_HANDLER_OFFSET, critical_error_handler},
        {CTRL_BREAK_HANDLER_OFFSET, ctrl_break_handler},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}
