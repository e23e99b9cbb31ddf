// The disk functions of interrupt 21h. Drives come with the disk work; until then none is ready.
#include "machine_state.h"

namespace pc {

bool dos_disk_service(uint8_t function, Registers& r) {
    switch (function) {
    case 0x11:
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 0xFF);
        return true;
    case 0x3C:
    case 0x4E:
    case 0x4F:
        r.ax = 0x02;
        r.flags |= CARRY_FLAG;
        return true;
    default: return false;
    }
}

}  // namespace pc
