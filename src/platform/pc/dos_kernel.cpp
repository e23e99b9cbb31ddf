// Interrupt 21h: the DOS functions of the console, the keyboard, the vectors and the DTA.
// The disk functions are in the drive module (dos_disk_service).
#include "platform/pc/machine_state.h"
#include "platform/pc/memory.h"
#include "platform/engine/record_engine.h"

namespace pc {

namespace {

uint8_t read_key() {
    while (machine.keys.empty()) {
        engine_idle();  // no read snapshot outlives the wait for the user
        if (!machine.front) throw ProgramTerminated{1};  // nothing can ever type a key
        machine.front->wait_for_keys();
    }
    uint8_t byte = machine.keys.front();
    machine.keys.pop_front();
    return byte;
}

void fail(Registers& r, uint16_t error) {
    r.ax = error;
    r.flags |= CARRY_FLAG;
}

}  // namespace

void dos_service(Registers& r) {
    uint8_t function = high(r.ax);
    r.flags &= static_cast<uint16_t>(~CARRY_FLAG);
    switch (function) {
    case 0x06:
        if (low(r.dx) == 0xFF) {  // input request: report no key waiting
            r.flags |= ZERO_FLAG;
            set_low(r.ax, 0);
        } else {
            teletype(low(r.dx));
            set_low(r.ax, low(r.dx));
        }
        break;
    case 0x07: set_low(r.ax, read_key()); break;
    case 0x19: set_low(r.ax, machine.config.current_drive); break;
    case 0x1A:
        machine.dta_segment = r.ds;
        machine.dta_offset = r.dx;
        break;
    case 0x2F:
        r.es = machine.dta_segment;
        r.bx = machine.dta_offset;
        break;
    case 0x25:
        write_word(0, static_cast<uint16_t>(low(r.ax) * 4), r.dx);
        write_word(0, static_cast<uint16_t>(low(r.ax) * 4 + 2), r.ds);
        break;
    case 0x35: read_vector(low(r.ax), r.es, r.bx); break;
    case 0x33:
        if (low(r.ax) == 0x00) {
            set_low(r.dx, machine.break_checking ? 1 : 0);
        } else if (low(r.ax) == 0x01) {
            machine.break_checking = low(r.dx) != 0;
        } else {
            set_low(r.ax, 0xFF);
        }
        break;
    case 0x40:  // write to a handle: standard error goes to the front end, which holds it back
        if (constexpr uint16_t STANDARD_ERROR = 2; r.bx == STANDARD_ERROR) {
            const uint8_t* bytes = far_pointer(r.ds, r.dx, r.cx ? r.cx : 1);
            if (bytes == nullptr) {
                fail(r, 0x09);  // a buffer outside memory
                break;
            }
            if (machine.front) machine.front->standard_error(bytes, r.cx);
            r.ax = r.cx;
            break;
        }
        [[fallthrough]];
    default:
        if (!dos_disk_service(function, r)) fail(r, 0x01);  // invalid function
        break;
    }
}

}  // namespace pc
