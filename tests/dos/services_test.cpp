// The DOS and BIOS routines on the substitute PC.
#include <gtest/gtest.h>

#include <string>

#include "dos/handlers.h"
#include "dos/registers.h"
#include "dos/services.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"

namespace {

// Boots a default machine without a front end before each test, so that vectors, queued keys and
// drives set by one test do not reach the next. Tests that need another configuration boot again
// themselves.
class DosServices : public ::testing::Test {
protected:
    void SetUp() override { pc::boot(pc::MachineConfig{}, nullptr); }
};

TEST_F(DosServices, MsdosCallWithOneBlockReturnsTheRegistersAfterTheCall) {
    RegisterBlock regs{};
    regs.h.ah = 0x19;
    regs.x.bx = 0x1234;
    SegmentBlock segments;
    read_segments(&segments);
    // One block serves as input and output: AL must come back holding the result, while AH and BX
    // must survive the call.
    uint16_t flags = msdos_call(&regs, &regs, &segments);
    // Drives count from 0 for A, so 2 is C.
    EXPECT_EQ(regs.h.al, 2);  // drive C
    EXPECT_EQ(regs.h.ah, 0x19);
    EXPECT_EQ(regs.x.bx, 0x1234);
    EXPECT_EQ(flags & CARRY_FLAG, 0);
}

TEST_F(DosServices, UnknownFunctionSetsCarry) {
    RegisterBlock regs{};
    regs.h.ah = 0x99;
    SegmentBlock segments;
    read_segments(&segments);
    // Carry is how DOS reports failure, here for a function number it does not have.
    EXPECT_NE(msdos_call(&regs, &regs, &segments) & CARRY_FLAG, 0);
}

// F1 takes two reads, 0 and then its scan code 59, while 'a' takes one. The keys come out in the
// order they were pushed.
TEST_F(DosServices, RawKeyDeliversExtendedKeysAsZeroThenScanCode) {
    pc::key_push_extended(pc::SCAN_F1);
    pc::key_push('a');
    EXPECT_EQ(read_raw_key(), 0);
    EXPECT_EQ(read_raw_key(), 59);
    EXPECT_EQ(read_raw_key(), 'a');
}

TEST_F(DosServices, VectorReadThenWrittenBackIsUnchanged) {
    uint16_t segment = 0, offset = 0;
    get_interrupt_vector(0x24, &segment, &offset);
    set_interrupt_vector(0x24, segment, offset);
    uint16_t segment2 = 0, offset2 = 0;
    get_interrupt_vector(0x24, &segment2, &offset2);
    EXPECT_EQ(segment2, segment);
    EXPECT_EQ(offset2, offset);
    // A made-up address shows that the write really takes effect, which writing back the same
    // value could not.
    set_interrupt_vector(0x24, 0x1234, 0x5678);
    get_interrupt_vector(0x24, &segment2, &offset2);
    EXPECT_EQ(segment2, 0x1234);
    EXPECT_EQ(offset2, 0x5678);
}

TEST_F(DosServices, BreakCheckingOffReturnsZero) {
    EXPECT_EQ(set_break_checking(0), 0);
    EXPECT_FALSE(pc::break_checking());
}

TEST_F(DosServices, ReadCursorWritesSingleBytes) {
    set_cursor_shape(6, 7);
    // The high bytes are markers. The pointers address the low bytes on a little-endian host, so
    // 0xAB00 must become 0xAB06; a 16-bit write would wipe out the 0xAB.
    uint16_t start = 0xAB00, end = 0xCD00;
    uint8_t row = 0, column = 0;
    read_cursor(reinterpret_cast<uint8_t*>(&start), reinterpret_cast<uint8_t*>(&end), &row, &column, 0);
    EXPECT_EQ(start, 0xAB06);
    EXPECT_EQ(end, 0xCD07);
}

TEST_F(DosServices, VideoModeFollowsTheDisplay) {
    // The page starts at -1 so that the expected 0 can only come from the call.
    int16_t mode = 0, columns = 0, page = -1;
    get_video_mode(&mode, &columns, &page);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(page, 0);
    pc::MachineConfig mono;
    mono.monochrome = true;
    pc::boot(mono, nullptr);
    get_video_mode(&mode, &columns, &page);
    EXPECT_EQ(mode, 7);
}

// The equipment word decoded: bit 0 tells whether bits 6-7 count diskette drives.
TEST_F(DosServices, EquipmentDecodesTheDisketteCount) {
    // Bits 6-7 hold the count less one, so no drive and one drive look alike there and bit 0 has
    // to tell them apart. Drive D is a hard disk and adds nothing: A, B and D give 2.
    struct Case {
        std::vector<char> drives;
        int diskettes;
    } cases[] = {{{}, 0}, {{'D'}, 0}, {{'A'}, 1}, {{'B'}, 1}, {{'A', 'B'}, 2}, {{'A', 'B', 'D'}, 2}};
    for (const Case& c : cases) {
        pc::MachineConfig config;
        // No image exists at this path, so the count must follow from the configured letters
        // alone.
        for (char letter : c.drives) config.drives.push_back({letter, "/nonexistent"});
        pc::boot(config, nullptr);
        EquipmentInfo info{};
        read_equipment(&info);
        EXPECT_EQ(info.diskette_drives, c.diskettes) << c.drives.size();
        EXPECT_EQ(info.initial_video_mode, 2);
    }
}

TEST_F(DosServices, HandlersAnswerIgnoreAndReturnFromBreak) {
    size_t count = 0;
    const pc::CodeEntry* code = program_code(&count);
    // The vectors set next point into the program's code segment, so its code table is loaded
    // first.
    pc::load_program_code(code, count);
    set_interrupt_vector(0x24, code_segment(), CRITICAL_ERROR_HANDLER_OFFSET);
    set_interrupt_vector(0x23, code_segment(), CTRL_BREAK_HANDLER_OFFSET);
    pc::Registers regs;
    regs.ax = 0x1A02;
    regs.bx = 0x5555;
    pc::software_interrupt(0x24, regs);
    // AL = 0 is the critical error handler's answer for ignore; BX must pass through untouched.
    EXPECT_EQ(regs.ax, 0);
    EXPECT_EQ(regs.bx, 0x5555);
    // A break with the program's handler installed carries on; with the default one it ends.
    pc::request_break();
    // The requested break is acted on in the next DOS call, so an ordinary drive query serves to
    // trigger it.
    EXPECT_EQ(current_drive(), 2);
    // This puts the default handler back: vector 0x23 has its entry at offset 0x23 * 4, or 0x8C,
    // in segment 0xF000.
    set_interrupt_vector(0x23, 0xF000, 0x23 * 4);
    pc::request_break();
    EXPECT_THROW(current_drive(), pc::ProgramTerminated);
}

TEST_F(DosServices, BellGoesThroughTheConsoleOutput) {
    // The count is compared with its earlier value, and only the bell may raise it; the 'x' goes
    // through the same output without ringing.
    int before = pc::bell_count();
    sound_bell();
    console_output('x');
    EXPECT_EQ(pc::bell_count(), before + 1);
}

// A front end that keeps what the program writes to its standard error.
class StandardErrorKept : public pc::FrontEnd {
public:
    void wait_for_keys() override {}
    void bell() override {}
    // Appending keeps the text complete and in order even if it arrives in several pieces.
    void standard_error(const uint8_t* bytes, size_t size) override { kept.append(reinterpret_cast<const char*>(bytes), size); }
    std::string kept;
};

TEST_F(DosServices, WriteToStandardErrorReachesTheFrontEndWhole) {
    StandardErrorKept front;
    // The machine from SetUp has no front end, so it is booted again with this one.
    pc::boot(pc::MachineConfig{}, &front);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";  // longer than any buffer
    EXPECT_TRUE(write_to_handle(STANDARD_ERROR_HANDLE, text.data(), static_cast<uint16_t>(text.size())));
    EXPECT_EQ(front.kept, text);
    // An empty write succeeds and adds nothing; the refused handle below must not add anything
    // either.
    EXPECT_TRUE(write_to_handle(STANDARD_ERROR_HANDLE, "", 0));
    EXPECT_FALSE(write_to_handle(7, "x", 1)) << "a handle that is not open";
    EXPECT_EQ(front.kept, text);
}

}  // namespace
