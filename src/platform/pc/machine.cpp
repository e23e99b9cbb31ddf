/*
 * Holds the one machine state and carries each software interrupt through the vector table in
 * emulated memory to a built-in routine or to one of the program's own. boot must come first,
 * since it fills the table and replaces the whole state; code entries and keys belong after it.
 * Ctrl-Break and tick requests only set flags, which the next software interrupt acts on, so their
 * work runs in the program's own flow of control.
 */
#include "platform/pc/machine.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/pc/machine_state.h"
#include "platform/pc/memory.h"

namespace pc {

MachineState machine;

namespace {

volatile std::sig_atomic_t break_pending = 0;
std::atomic<bool> front_tick_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

// The platform's default routine for vector n stands at BIOS_SEGMENT:(n * 4).
uint16_t default_offset(uint8_t number) { return static_cast<uint16_t>(number * 4); }

constexpr uint8_t CTRL_BREAK_VECTOR = 0x23;
constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
constexpr uint8_t RECORD_MANAGER_VECTOR = 0x7B;
// ENGINE_SEGMENT is neither segment that software_interrupt dispatches to, so a vector holding
// this mark can be read from the table, but raising it does nothing.
constexpr uint16_t RECORD_MANAGER_MARK = 0x0033;

// The offset word comes first and the segment two bytes later: vector 23h lies at 0:8Ch and 0:8Eh.
void write_vector(uint8_t number, uint16_t segment, uint16_t offset) {
    write_word(0, static_cast<uint16_t>(number * 4), offset);
    write_word(0, static_cast<uint16_t>(number * 4 + 2), segment);
}

// In a colour mode, one diskette drive gives 0021h and two give 0061h: bit 0 says that there are
// any, bits 6 and up hold the count less one.
void equipment_service(Registers& regs) {
    int diskettes = 0;
    for (const DriveMapping& d : machine.config.drives)
        if (d.letter == 'A' || d.letter == 'B') ++diskettes;
    uint16_t word = machine.video_mode == 7 ? 0x0030 : 0x0020;  // initial video mode bits 4-5
    if (diskettes > 0) word |= static_cast<uint16_t>(0x0001 | ((diskettes - 1) << 6));
    regs.ax = word;
}

// The platform's own routine behind vector `number`.
void builtin_routine(uint8_t number, Registers& regs) {
    switch (number) {
    case 0x10: bios_video_service(regs); break;
    case 0x11: equipment_service(regs); break;
    case 0x21: dos_service(regs); break;
    case CTRL_BREAK_VECTOR: throw ProgramTerminated{130};  // DOS ends the program on Ctrl-Break
    case CRITICAL_ERROR_VECTOR: set_low(regs.ax, 3); break;  // Fail the request
    default: break;                                           // an IRET
    }
}

void check_break() {
    if (!break_pending) return;
    // Cleared before the handler runs: interrupts raised inside it come back through this check
    // and would otherwise enter it again without end. The handler gets registers of its own, so
    // those of the call that was about to start stay as they were.
    break_pending = 0;
    Registers regs;
    current_segments(regs);
    software_interrupt(CTRL_BREAK_VECTOR, regs);
}

}  // namespace

void boot(const MachineConfig& config, FrontEnd* front) {
    clear_memory();
    // Also drops the queued keys and the program's code table, so load_program_code has to be
    // called after boot.
    machine = MachineState{};
    machine.config = config;
    machine.front = front;
    machine.video_mode = config.monochrome ? 7 : 3;
    if (config.monochrome) {
        machine.cursor_start = 11;
        machine.cursor_end = 12;
    }
    for (int n = 0; n < 256; ++n) write_vector(static_cast<uint8_t>(n), BIOS_SEGMENT, default_offset(static_cast<uint8_t>(n)));
    if (config.record_manager_loaded) write_vector(RECORD_MANAGER_VECTOR, ENGINE_SEGMENT, RECORD_MANAGER_MARK);
    for (uint16_t segment : {MONO_VIDEO_SEGMENT, COLOR_VIDEO_SEGMENT}) {
        uint8_t* video = far_pointer(segment, 0, SCREEN_BYTES);
        for (uint32_t i = 0; i < SCREEN_BYTES; i += 2) {
            video[i] = ' ';
            video[i + 1] = 0x07;
        }
    }
    break_pending = 0;
}

void read_vector(uint8_t number, uint16_t& segment, uint16_t& offset) {
    read_word(0, static_cast<uint16_t>(number * 4), offset);
    read_word(0, static_cast<uint16_t>(number * 4 + 2), segment);
}

// The tick comes first, then a pending break, and only then is the vector read, so a change that
// the break handler makes to the table already counts for this call. An exception from a handler
// passes straight through to the caller.
void software_interrupt(uint8_t number, Registers& regs) {
    // One relaxed load on the common path: the program makes several calls per character it shows.
    if (front_tick_requested.load(std::memory_order_relaxed) &&
        front_tick_requested.exchange(false, std::memory_order_acquire) && machine.front)
        machine.front->tick();
    if (number != CTRL_BREAK_VECTOR) check_break();
    const uint8_t* vector = far_pointer(0, static_cast<uint16_t>(number * 4), 4);  // the table is always mapped
    uint16_t offset = static_cast<uint16_t>(vector[0] | vector[1] << 8);
    uint16_t segment = static_cast<uint16_t>(vector[2] | vector[3] << 8);
    // The routine is chosen by the address, not by `number`: a vector set to F000:0084h runs the
    // routine of 84h / 4 = 21h whichever interrupt it belongs to. This lets a program save a
    // default vector and put it back or move it.
    if (segment == BIOS_SEGMENT && offset % 4 == 0 && offset < 1024) {
        builtin_routine(static_cast<uint8_t>(offset / 4), regs);
        return;
    }
    if (segment == CODE_SEGMENT) {
        for (const CodeEntry& entry : machine.code) {
            if (entry.offset == offset) {
                entry.routine(regs);
                return;
            }
        }
    }
    // Anything else behaves as an IRET.
}

uint8_t port_in(uint16_t port) {
    switch (port) {
    case 0x3DA: return 0x09;  // vertical retrace and display enable: the wait ends at once
    case 0x3D8: return machine.mode_register;
    default: return 0xFF;
    }
}

void port_out(uint16_t port, uint8_t value) {
    if (port == 0x3D8) machine.mode_register = value;
}

// Copies the entries and replaces any earlier table, so the caller's array need not outlive the
// call.
void load_program_code(const CodeEntry* table, size_t count) {
    machine.code.assign(table, table + count);
}

void key_push(uint8_t byte) { machine.keys.push_back(byte); }

void key_push_extended(uint8_t scan_code) {
    machine.keys.push_back(0);
    machine.keys.push_back(scan_code);
}

bool key_available() { return !machine.keys.empty(); }

void request_break() { break_pending = 1; }

// The release pairs with the acquiring exchange in software_interrupt; several requests before the
// next interrupt give one tick.
void request_front_tick() { front_tick_requested.store(true, std::memory_order_release); }

VideoState video_state() {
    return VideoState{machine.video_mode, machine.cursor_row, machine.cursor_column, machine.cursor_start,
                      machine.cursor_end};
}

const uint8_t* video_buffer() {
    return far_pointer(machine.video_mode == 7 ? MONO_VIDEO_SEGMENT : COLOR_VIDEO_SEGMENT, 0, SCREEN_BYTES);
}

int bell_count() { return machine.bells; }

bool break_checking() { return machine.break_checking; }

DriveNotes drive_notes(int drive) { return drive >= 0 && drive < DRIVE_COUNT ? machine.drive_notes[drive] : DriveNotes{}; }

void ring_bell() {
    ++machine.bells;
    if (machine.front) machine.front->bell();
}

// Goes through the vector table, so a handler of the program's can decide; the built-in one
// answers 3, which makes this return false. Abort leaves by exception, past the disk call that
// failed.
bool raise_critical_error(CriticalError error, uint8_t drive, bool writing) {
    Registers regs;
    current_segments(regs);
    regs.ax = make_word(static_cast<uint8_t>(0x38 | (writing ? 0x01 : 0x00)), drive);  // fail, retry, ignore allowed
    regs.di = static_cast<uint8_t>(error);
    software_interrupt(CRITICAL_ERROR_VECTOR, regs);
    switch (low(regs.ax)) {
    case 1: return true;                    // Retry
    case 2: throw ProgramTerminated{1};     // Abort
    default: return false;                  // Ignore or Fail: the request fails
    }
}

}  // namespace pc
