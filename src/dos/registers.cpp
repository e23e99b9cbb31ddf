/*
 * Moves register values between the callers' blocks and a full register set around a software
 * interrupt. Input is copied in before the interrupt and results are copied out after it, so one
 * block can serve as both.
 */
#include "dos/registers.h"

#include "dos/dos_numbers.h"
#include "platform/pc/machine.h"

namespace {

// The segment registers start as the current ones, so interrupt_call, which takes no segment
// block, still raises its interrupt with them.
pc::Registers load(const RegisterBlock* in) {
    pc::Registers regs;
    pc::current_segments(regs);
    regs.ax = in->x.ax;
    regs.bx = in->x.bx;
    regs.cx = in->x.cx;
    regs.dx = in->x.dx;
    regs.si = in->x.si;
    regs.di = in->x.di;
    return regs;
}

void store(const pc::Registers& regs, RegisterBlock* out) {
    out->x.ax = regs.ax;
    out->x.bx = regs.bx;
    out->x.cx = regs.cx;
    out->x.dx = regs.dx;
    out->x.si = regs.si;
    out->x.di = regs.di;
}

}  // namespace

void read_segments(SegmentBlock* segments) {
    pc::Registers regs;
    pc::current_segments(regs);
    segments->es = regs.es;
    segments->cs = regs.cs;
    segments->ss = regs.ss;
    segments->ds = regs.ds;
}

uint16_t msdos_call(const RegisterBlock* in, RegisterBlock* out, SegmentBlock* segments) {
    pc::Registers regs = load(in);
    // Only ES and DS pass through the block; its CS and SS are neither read nor changed here.
    regs.es = segments->es;
    regs.ds = segments->ds;
    pc::software_interrupt(DOS_INTERRUPT, regs);
    store(regs, out);
    segments->es = regs.es;
    segments->ds = regs.ds;
    return regs.flags;
}

uint16_t interrupt_call(int number, const RegisterBlock* in, RegisterBlock* out) {
    pc::Registers regs = load(in);
    pc::software_interrupt(static_cast<uint8_t>(number), regs);
    store(regs, out);
    return regs.flags;
}
