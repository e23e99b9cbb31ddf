// Register blocks of the DOS and BIOS calls, and the two calls that raise the interrupts.
#pragma once
#include <cstdint>

struct WordRegisters {
    uint16_t ax, bx, cx, dx, si, di;
};

// The first four words as byte pairs, low byte first.
struct ByteRegisters {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};

union RegisterBlock {
    WordRegisters x;
    ByteRegisters h;
};

struct SegmentBlock {
    uint16_t es, cs, ss, ds;
};

constexpr uint16_t CARRY_FLAG = 0x0001;

// Fills the block with the current segment registers.
void read_segments(SegmentBlock* segments);

// Interrupt 21h with AX..DI from `in` and ES, DS from `segments`; the registers after the call go
// to `out` (which may be `in`) and ES, DS back into `segments`. Returns the flags word.
uint16_t msdos_call(const RegisterBlock* in, RegisterBlock* out, SegmentBlock* segments);

// Any software interrupt with AX..DI in and out and no segment registers. Returns the flags word.
uint16_t interrupt_call(int number, const RegisterBlock* in, RegisterBlock* out);
