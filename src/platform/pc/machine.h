// The substitute PC: boot, software interrupts, I/O ports, the program's code segment and the
// keyboard queue. The system reaches the machine only through software_interrupt (its msdos_call
// and interrupt_call), far_pointer (video memory, its data segment), the ports and the record engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/cpu.h"
#include "platform/pc/frontend.h"
#include "platform/pc/memory.h"

namespace pc {

struct DriveMapping {
    char letter = 0;   // 'A', 'B' or 'D'
    std::string path;  // an image file or a block device
};

struct MachineConfig {
    bool monochrome = false;             // video mode 7 instead of 3
    bool record_manager_loaded = true;   // vector 7Bh marked with offset 0033h
    uint8_t current_drive = 2;           // C: the host's working directory
    std::vector<DriveMapping> drives;
};

// The program ended through the machine (the default Ctrl-Break handler, or a critical error
// answered with Abort). Thrown out of the service call; caught by the program runner.
struct ProgramTerminated {
    int exit_code;
};

// Resets memory and every device, installs the platform's default vectors and attaches `front`.
void boot(const MachineConfig& config, FrontEnd* front);

// Enters the handler of interrupt `number` as the INT instruction would: through the vector table.
void software_interrupt(uint8_t number, Registers& regs);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The program's code segment: host routines that stand at offsets of CODE_SEGMENT, so that a
// vector can point at them. Called with the registers of the interrupt; returning is the IRET.
using HostRoutine = void (*)(Registers& regs);
struct CodeEntry {
    uint16_t offset;
    HostRoutine routine;
};
void load_program_code(const CodeEntry* table, size_t count);

// The current segment registers of the program (CS, DS, ES, SS). Inline: every interrupt the
// program raises starts from them.
inline void current_segments(Registers& regs) {
    regs.cs = CODE_SEGMENT;
    regs.ds = DATA_SEGMENT;
    regs.es = DATA_SEGMENT;
    regs.ss = DATA_SEGMENT;
}

// Keyboard queue: ordinary keys as their byte; extended keys as 0 followed by the scan code.
void key_push(uint8_t byte);
void key_push_extended(uint8_t scan_code);
bool key_available();

// Asynchronous Ctrl-Break (SIGINT): raises interrupt 23h at the next service call.
void request_break();

// Asks for the front end's tick() at the next software interrupt; safe in a signal handler and
// from any thread.
void request_front_tick();

// Video state that the front ends render.
struct VideoState {
    uint8_t mode;
    uint8_t cursor_row, cursor_column;
    uint8_t cursor_start, cursor_end;
    bool cursor_hidden() const { return (cursor_start & 0x20) != 0; }
};
VideoState video_state();
// The 4000 bytes of the video buffer of the current mode.
const uint8_t* video_buffer();

// Vector n as segment and offset, read from the vector table.
void read_vector(uint8_t number, uint16_t& segment, uint16_t& offset);

// Bells rung since boot.
int bell_count();

// DOS's extended Ctrl-Break checking flag (function 33h).
bool break_checking();

// What the drives noticed about their disks since boot, for tools that report on images.
constexpr int DRIVE_COUNT = 4;  // A to D
struct DriveNotes {
    bool short_image = false;        // a disk's image or device is shorter than its volume
    bool damaged_directory = false;  // a search ended where a directory's cluster chain broke
};
// Drive `drive`'s notes (0 = A); none for a drive past D.
DriveNotes drive_notes(int drive);

}  // namespace pc
