// The program's two interrupt handlers, and the code segment they stand in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"

// Interrupt 24h: answers every critical error with Ignore (AL = 0).
void critical_error_handler(pc::Registers& regs);
// Interrupt 23h: returns, so DOS carries on with the interrupted function.
void ctrl_break_handler(pc::Registers& regs);

// Offsets of the handlers in the program's code segment.
constexpr uint16_t CRITICAL_ERROR_HANDLER_OFFSET = 0x0100;
constexpr uint16_t CTRL_BREAK_HANDLER_OFFSET = 0x0110;

// The program's code segment and its routines, for the loader.
uint16_t code_segment();
const pc::CodeEntry* program_code(size_t* count);
