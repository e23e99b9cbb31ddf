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

constexpr uint8_t INPUT_REQUEST = 0xFF;  // DL of console output: read a key instead
constexpr uint8_t GET_BREAK = 0x00, SET_BREAK = 0x01;  // AL of break checking
constexpr uint8_t UNKNOWN_SUBFUNCTION = 0xFF;
constexpr uint16_t STANDARD_ERROR = 2;
constexpr uint16_t VECTOR_SIZE = 4;  // offset, then segment

}  // namespace

void dos_service(Registers& r) {
    uint8_t function = high(r.ax);
    r.flags &= static_cast<uint16_t>(~CARRY_FLAG);
    switch (function) {
    case CONSOLE_OUTPUT:
        if (low(r.dx) == INPUT_REQUEST) {  // report no key waiting
            r.flags |= ZERO_FLAG;
            set_low(r.ax, 0);
        } else {
            teletype(low(r.dx));
            set_low(r.ax, low(r.dx));
        }
        break;
    case RAW_KEY: set_low(r.ax, read_key()); break;
    case CURRENT_DRIVE: set_low(r.ax, machine.config.current_drive); break;
    case SET_TRANSFER_AREA:
        machine.dta_segment = r.ds;
        machine.dta_offset = r.dx;
        break;
    case GET_TRANSFER_AREA:
        r.es = machine.dta_segment;
        r.bx = machine.dta_offset;
        break;
    case SET_VECTOR:
        write_word(0, static_cast<uint16_t>(low(r.ax) * VECTOR_SIZE), r.dx);
        write_word(0, static_cast<uint16_t>(low(r.ax) * VECTOR_SIZE + 2), r.ds);
        break;
    case GET_VECTOR: read_vector(low(r.ax), r.es, r.bx); break;
    case BREAK_CHECKING:
        if (low(r.ax) == GET_BREAK) {
            set_low(r.dx, machine.break_checking ? 1 : 0);
        } else if (low(r.ax) == SET_BREAK) {
            machine.break_checking = low(r.dx) != 0;
        } else {
            set_low(r.ax, UNKNOWN_SUBFUNCTION);
        }
        break;
    case WRITE_HANDLE:  // standard error goes to the front end, which holds it back
        if (r.bx == STANDARD_ERROR) {
            const uint8_t* bytes = far_pointer(r.ds, r.dx, r.cx ? r.cx : 1);
            if (bytes == nullptr) {
                dos_fail(r, INVALID_ADDRESS);
                break;
            }
            if (machine.front) machine.front->standard_error(bytes, r.cx);
            r.ax = r.cx;
            break;
        }
        [[fallthrough]];
    default:
        if (!dos_disk_service(function, r)) dos_fail(r, INVALID_FUNCTION);
        break;
    }
}

}  // namespace pc
