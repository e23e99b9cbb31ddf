// Register blocks of the DOS and BIOS calls, and the two calls that raise the interrupts.
#pragma once
#include <cstdint>
#include <cstring>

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

// A block with AX to DX as given and SI, DI zero, the first four written as one: interrupt_call and
// msdos_call read them together, and a read of what several smaller writes just left waits for
// them to land (these calls come several times per catalogue entry shown).
inline RegisterBlock register_block(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    uint64_t first_four = ax | uint64_t{bx} << 16 | uint64_t{cx} << 32 | uint64_t{dx} << 48;
    RegisterBlock regs;
    std::memcpy(&regs.x, &first_four, sizeof first_four);
    regs.x.si = regs.x.di = 0;
    return regs;
}

// Fills the block with the current segment registers.
void read_segments(SegmentBlock* segments);

// Interrupt 21h with AX..DI from `in` and ES, DS from `segments`; the registers after the call go
// to `out` (which may be `in`) and ES, DS back into `segments`. Returns the flags word.
uint16_t msdos_call(const RegisterBlock* in, RegisterBlock* out, SegmentBlock* segments);

// Any software interrupt with AX..DI in and out and no segment registers. Returns the flags word.
uint16_t interrupt_call(int number, const RegisterBlock* in, RegisterBlock* out);
