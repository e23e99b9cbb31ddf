/*
 * Turns plain C++ calls into DOS requests: registers are loaded, interrupt 21h is raised, and
 * carry and AX come back in a DosResult. A request starts from the machine's current segments, and
 * a path or FCB goes to a fixed offset of the data segment first, so the next request may
 * overwrite it. boot_machine has to run before the rest, because it boots the machine, empties the
 * record of critical errors and sets the handler's answer. That state lives in file-level
 * variables shared with the handler.
 */
#include "dos_driver.h"

#include <cstring>

#include "platform/pc/cpu.h"
#include "platform/pc/memory.h"

namespace drives_test {

namespace {

constexpr uint16_t HANDLER_OFFSET = 0x0100;
constexpr uint16_t PATH_AREA = 0x0200;
constexpr uint16_t FCB_AREA = 0x0300;

std::vector<CriticalCall> calls;
Answer answer_with = Answer::ignore;
std::function<void()> before_answer;

// The error is recorded before the callback runs, so each retried attempt leaves its own record.
// AL carries the answer back: 1 asks for a retry, 0 ignores the error.
void critical_error_handler(pc::Registers& regs) {
    calls.push_back({pc::high(regs.ax), pc::low(regs.ax), regs.di});
    if (before_answer) before_answer();
    pc::set_low(regs.ax, answer_with == Answer::retry ? 1 : 0);
}

const pc::CodeEntry CODE[] = {{HANDLER_OFFSET, critical_error_handler}};

DosResult call(pc::Registers regs) {
    pc::software_interrupt(0x21, regs);
    return {(regs.flags & pc::CARRY_FLAG) != 0, regs.ax};
}

pc::Registers with_segments(uint8_t function) {
    pc::Registers regs;
    pc::current_segments(regs);
    // The function number goes to AH and AL is zero: 4Eh gives AX = 4E00h.
    regs.ax = static_cast<uint16_t>(function << 8);
    return regs;
}

void put_text(uint16_t offset, const std::string& text) {
    uint8_t* p = pc::far_pointer(pc::DATA_SEGMENT, offset, static_cast<uint32_t>(text.size() + 1));
    std::memcpy(p, text.c_str(), text.size() + 1);
}

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void boot_machine(const std::vector<pc::DriveMapping>& drives, Answer answer, std::function<void()> on_error) {
    pc::MachineConfig config;
    config.drives = drives;
    pc::boot(config, nullptr);
    calls.clear();
    answer_with = answer;
    before_answer = std::move(on_error);
    // The record, answer and callback are already reset here, so nothing of an earlier boot
    // remains even without a handler.
    if (answer == Answer::none) return;
    pc::load_program_code(CODE, 1);
    pc::Registers regs = with_segments(0x25);
    // AX is now 2524h: set vector 24h to DS:DX. DS must name the code segment for this one call.
    pc::set_low(regs.ax, 0x24);
    regs.ds = pc::CODE_SEGMENT;
    regs.dx = HANDLER_OFFSET;
    call(regs);
}

const std::vector<CriticalCall>& critical_calls() { return calls; }

void set_dta(uint16_t offset) {
    pc::Registers regs = with_segments(0x1A);
    regs.dx = offset;
    call(regs);
}

DosResult find_first(const std::string& pattern, uint16_t mask) {
    put_text(PATH_AREA, pattern);
    pc::Registers regs = with_segments(0x4E);
    regs.cx = mask;
    regs.dx = PATH_AREA;
    return call(regs);
}

DosResult find_next() { return call(with_segments(0x4F)); }

Entry found_entry() {
    const uint8_t* area = pc::far_pointer(pc::DATA_SEGMENT, SEARCH_AREA, 43);
    Entry e;
    e.name = reinterpret_cast<const char*>(area + 0x1E);
    e.attribute = area[0x15];
    e.time = word_at(area + 0x16);
    e.date = word_at(area + 0x18);
    e.size = static_cast<uint32_t>(word_at(area + 0x1A) | (word_at(area + 0x1C) << 16));
    return e;
}

std::vector<Entry> find_all(const std::string& pattern, uint16_t mask, DosResult* last) {
    set_dta(SEARCH_AREA);
    std::vector<Entry> entries;
    DosResult r = find_first(pattern, mask);
    // The guard ends a search that never fails; after 1000 entries `last` would then hold a
    // success.
    for (int guard = 0; !r.carry && guard < 1000; ++guard) {
        entries.push_back(found_entry());
        r = find_next();
    }
    if (last) *last = r;
    return entries;
}

uint8_t search_label(uint8_t fcb_drive, std::string* label) {
    set_dta(LABEL_AREA);
    uint8_t* fcb = pc::far_pointer(pc::DATA_SEGMENT, FCB_AREA, 44);
    std::memset(fcb, 0, 44);
    // FFh marks an extended FCB, which moves the attribute to offset 6, the drive to 7 and the
    // name to 8. Eleven question marks match whatever label there is.
    fcb[0] = 0xFF;
    fcb[6] = 0x08;
    fcb[7] = fcb_drive;
    std::memset(fcb + 8, '?', 11);
    pc::Registers regs = with_segments(0x11);
    regs.dx = FCB_AREA;
    uint8_t al = pc::low(call(regs).ax);
    if (al == 0 && label) *label = std::string(reinterpret_cast<const char*>(pc::far_pointer(pc::DATA_SEGMENT, LABEL_AREA + 8, 11)), 11);
    return al;
}

std::vector<uint8_t> label_area() {
    const uint8_t* p = pc::far_pointer(pc::DATA_SEGMENT, LABEL_AREA, 40);
    return std::vector<uint8_t>(p, p + 40);
}

DosResult create(const std::string& path, uint16_t attribute) {
    put_text(PATH_AREA, path);
    pc::Registers regs = with_segments(0x3C);
    regs.cx = attribute;
    regs.dx = PATH_AREA;
    return call(regs);
}

std::vector<std::string> names_of(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    return names;
}

}  // namespace drives_test
