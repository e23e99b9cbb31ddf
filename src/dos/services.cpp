/*
 * Wraps single DOS and BIOS calls as plain functions: each fills a register block, raises the
 * interrupt and picks its results out of the same block, which the call has overwritten. DOS calls
 * go through dos() unless they pass or receive a segment; BIOS calls go through interrupt_call.
 * Except in write_to_handle, the returned flags are not looked at.
 */
#include "dos/services.h"

#include <cstring>

#include "dos/bios_numbers.h"
#include "dos/data_segment.h"
#include "dos/dos_numbers.h"
#include "dos/registers.h"

namespace {

RegisterBlock dos_function(uint8_t function, uint8_t al = 0) {
    return register_block(static_cast<uint16_t>(function << 8 | al));
}

// Runs the call with the current segments and drops the ES and DS it returns, so it suits only
// functions whose results lie in AX to DI and the flags.
uint16_t dos(RegisterBlock& regs) {
    SegmentBlock segments;
    read_segments(&segments);
    return msdos_call(&regs, &regs, &segments);
}

}  // namespace

int16_t read_raw_key() {
    RegisterBlock regs = dos_function(DOS_RAW_KEY);
    dos(regs);
    return regs.h.al;
}

int16_t current_drive() {
    RegisterBlock regs = dos_function(DOS_CURRENT_DRIVE);
    dos(regs);
    return regs.h.al;
}

int16_t set_break_checking(int16_t flag) {
    RegisterBlock regs = dos_function(DOS_BREAK_CHECKING);
    regs.h.al = DOS_SET_BREAK;
    regs.h.dl = static_cast<uint8_t>(flag);
    dos(regs);
    return regs.h.dl;
}

void get_interrupt_vector(int16_t number, uint16_t* segment, uint16_t* offset) {
    RegisterBlock regs = dos_function(DOS_GET_VECTOR, static_cast<uint8_t>(number));
    // DOS returns the vector in ES:BX, so the segment block must outlive the call; dos() would
    // lose ES.
    SegmentBlock segments;
    read_segments(&segments);
    msdos_call(&regs, &regs, &segments);
    *segment = segments.es;
    *offset = regs.x.bx;
}

void set_interrupt_vector(int16_t number, uint16_t segment, uint16_t offset) {
    RegisterBlock regs = dos_function(DOS_SET_VECTOR);
    regs.h.al = static_cast<uint8_t>(number);
    regs.x.dx = offset;
    SegmentBlock segments;
    read_segments(&segments);
    // DOS takes the new handler's address in DS:DX, so DS is replaced for this one call.
    segments.ds = segment;
    msdos_call(&regs, &regs, &segments);
}

bool write_to_handle(uint16_t handle, const char* text, uint16_t length) {
    // DOS reads DS:DX: the text goes through a buffer of the data segment, a piece at a time.
    char* area = program_data().handle_text;
    constexpr uint16_t PIECE = sizeof program_data().handle_text;
    // With a 512-byte buffer, for instance, 1100 bytes would go out as 512, 512 and 76. A length
    // of 0 makes no DOS call and returns true.
    for (uint16_t done = 0; done < length;) {
        uint16_t piece = length - done < PIECE ? static_cast<uint16_t>(length - done) : PIECE;
        std::memcpy(area, text + done, piece);
        RegisterBlock regs = dos_function(DOS_WRITE_HANDLE);
        regs.x.bx = handle;
        regs.x.cx = piece;
        regs.x.dx = data_offset(area);
        // DOS can write fewer bytes than asked with carry clear, as on a full disk, so AX is
        // compared too. Pieces written before a failure stay written.
        if ((dos(regs) & CARRY_FLAG) || regs.x.ax != piece) return false;
        done = static_cast<uint16_t>(done + piece);
    }
    return true;
}

void get_video_mode(int16_t* mode, int16_t* columns, int16_t* page) {
    RegisterBlock regs{};
    regs.h.ah = VIDEO_GET_MODE;
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    *mode = regs.h.al;
    *columns = regs.h.ah;
    *page = regs.h.bh;
}

void set_cursor_shape(int16_t start, int16_t end) {
    RegisterBlock regs{};
    regs.h.ah = VIDEO_SET_CURSOR_SHAPE;
    regs.h.ch = static_cast<uint8_t>(start);
    regs.h.cl = static_cast<uint8_t>(end);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
}

void read_cursor(uint8_t* start, uint8_t* end, uint8_t* row, uint8_t* column, int16_t page) {
    RegisterBlock regs{};
    regs.h.ah = VIDEO_READ_CURSOR;
    regs.h.bh = static_cast<uint8_t>(page);
    interrupt_call(VIDEO_INTERRUPT, &regs, &regs);
    *start = regs.h.ch;
    *end = regs.h.cl;
    *row = regs.h.dh;
    *column = regs.h.dl;
}

void read_equipment(EquipmentInfo* info) {
    RegisterBlock regs{};
    interrupt_call(EQUIPMENT_INTERRUPT, &regs, &regs);
    uint16_t word = regs.x.ax;
    info->printers = static_cast<uint8_t>((word >> 14) & 3);
    info->serial_ports = static_cast<uint8_t>((word >> 9) & 7);
    info->initial_video_mode = static_cast<uint8_t>((word >> 4) & 3);
    // Bit 0 says whether there are diskette drives at all, and bits 6 and 7 hold their number less
    // one. A word of 4263h gives 2 drives, 1 printer, 1 serial port, video mode bits 2 and a
    // coprocessor.
    info->diskette_drives = (word & 1) ? static_cast<uint8_t>(((word >> 6) & 3) + 1) : 0;
    info->maths_coprocessor = static_cast<uint8_t>((word >> 1) & 1);
}

void console_output(uint8_t character) {
    RegisterBlock regs = dos_function(DOS_CONSOLE_OUTPUT);
    // DOS 06h treats 255 in DL as a request to read a key, so that value is not written as a
    // character.
    regs.h.dl = character;
    dos(regs);
}

void sound_bell() { console_output(7); }
