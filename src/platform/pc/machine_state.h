// State of the substitute PC shared by the platform's own modules (BIOS, DOS kernel, drives).
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/pc/dos_numbers.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"

namespace pc {

struct MachineState {
    MachineConfig config;
    FrontEnd* front = nullptr;
    uint8_t video_mode = 3;
    uint8_t cursor_row = 0, cursor_column = 0;
    uint8_t cursor_start = 6, cursor_end = 7;
    uint8_t mode_register = 0x29;
    bool break_checking = true;
    uint16_t dta_segment = PSP_SEGMENT;
    uint16_t dta_offset = 0x80;
    std::deque<uint8_t> keys;
    std::vector<CodeEntry> code;
    int bells = 0;
    DriveNotes drive_notes[DRIVE_COUNT];
};

extern MachineState machine;

void bios_video_service(Registers& regs);   // interrupt 10h
void dos_service(Registers& regs);          // interrupt 21h
// The disk functions of interrupt 21h (11h, 3Ch, 4Eh, 4Fh); false when `function` is not one.
bool dos_disk_service(uint8_t function, Registers& regs);

// Ends a DOS function as failed with `error`: the code in AX, the carry set.
inline void dos_fail(Registers& regs, uint16_t error) {
    regs.ax = error;
    regs.flags |= CARRY_FLAG;
}

// True when the program's handler asked for a retry; false when the request is to fail.
bool raise_critical_error(CriticalError error, uint8_t drive, bool writing);

// BIOS teletype output at the cursor (interrupt 10h function 0Eh).
void teletype(uint8_t character);

// Rings the bell through the front end.
void ring_bell();

}  // namespace pc
