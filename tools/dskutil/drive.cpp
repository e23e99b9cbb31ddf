/*
 * Starts a fresh substitute PC around one image file and notes each critical error before the
 * program's own handler answers it. insert_image has to run first: it clears the flag that the
 * handler sets and critical_error_seen reads. The last two functions instead ask the drive for its
 * notes on the image.
 */
#include "drive.h"

#include <vector>

#include "dos/handlers.h"
#include "dos/services.h"
#include "platform/pc/machine.h"

namespace {

// Beside the program's own handlers in its code segment.
constexpr uint16_t NOTING_HANDLER_OFFSET = 0x0180;

bool error_seen = false;
uint8_t last_error = 0;

void noting_critical_error_handler(pc::Registers& regs) {
    error_seen = true;
    last_error = pc::low(regs.di);
    critical_error_handler(regs);
}

const std::vector<pc::CodeEntry>& code() {
    // Built on the first call and kept for the whole run, so the pointer handed to
    // load_program_code stays valid.
    static const std::vector<pc::CodeEntry> table = [] {
        size_t count = 0;
        const pc::CodeEntry* program = program_code(&count);
        std::vector<pc::CodeEntry> entries(program, program + count);
        entries.push_back({NOTING_HANDLER_OFFSET, noting_critical_error_handler});
        return entries;
    }();
    return table;
}

}  // namespace

void insert_image(const char* path) {
    pc::MachineConfig config;
    config.drives = {{'A', path}};
    pc::boot(config, nullptr);
    pc::load_program_code(code().data(), code().size());
    // Has to follow the boot, which starts the machine afresh; the offset is the one code()
    // registers the noting handler under.
    set_interrupt_vector(CRITICAL_ERROR_INTERRUPT, code_segment(), NOTING_HANDLER_OFFSET);
    error_seen = false;
}

// insert_image clears only the flag, so *error has a meaning only when this returns true.
bool critical_error_seen(uint8_t* error) {
    *error = last_error;
    return error_seen;
}

const char* critical_error_text(uint8_t error) {
    switch (error) {
    case CRITICAL_WRITE_PROTECT: return "write protect";
    case CRITICAL_NOT_READY: return "not ready: the file is missing, cannot be opened, or is not a file or a block device";
    case CRITICAL_SECTOR_NOT_FOUND: return "sector not found: the image is shorter than its volume, and a sector it needs is missing";
    case DISK_CHANGED_ERROR: return "invalid disk change: the image changed while it was read";
    default: return "general failure: damaged, or not a FAT volume";
    }
}

bool image_is_short() { return pc::drive_notes(IMAGE_DRIVE).short_image; }

bool directory_damaged() { return pc::drive_notes(IMAGE_DRIVE).damaged_directory; }
