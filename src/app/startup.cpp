/*
 * Runs the program from loading its code to giving the machine back. program_entry loads the code
 * bytes first, then dsklog_main points two interrupt vectors into the code segment, reads the
 * configuration, checks the drives and opens the catalogue before the menu starts. The static
 * `run` carries the configuration, position block and old vectors between these steps.
 */
#include "app/startup.h"

#include <cstdio>

#include "app/main_screen.h"
#include "app/run_state.h"
#include "dos/dos_numbers.h"
#include "dos/handlers.h"
#include "dos/services.h"
#include "screen/console.h"
#include "screen/screen_state.h"

namespace {

constexpr int16_t OPEN_MODE_NORMAL = -1;
constexpr int EXIT_FAILURE_CODE = 1;

// open_catalog, the menu's commands and close_catalog all pass this one position block, which ties
// their record manager calls to the same open file.
RunState run;

// Must run before the main screen, whose menu is drawn in screen_colors. Mode 7 is the BIOS
// monochrome text mode.
void choose_screen_colors() {
    int16_t mode = 0, columns = 0, page = 0;
    get_video_mode(&mode, &columns, &page);
    if (mode == 7) {
        screen_colors = ScreenColors{{7, 0}, {0, 7}, {0, 7}, {7, 9}};
    } else {
        screen_colors = ScreenColors{{7, 1}, {7, 4}, {1, 7}, {7, 9}};
    }
}

// Drives count from 0 for A. With a single diskette drive DOS lets A and B share it, so source 0
// with catalogue 1 is refused, while catalogue 2 passes.
bool drives_conflict(const StartupConfig& config) {
    if (config.source_drive == config.catalog_drive) {
        con_printf("\nSource and Catalog cannot be on same drive");
        return true;
    }
    EquipmentInfo equipment{};
    read_equipment(&equipment);
    bool floppies_only = (config.source_drive == 0 && config.catalog_drive == 1) ||
                         (config.source_drive == 1 && config.catalog_drive == 0);
    if (equipment.diskette_drives == 1 && floppies_only) {
        con_printf("\nTwo Floppy drives are required");
        return true;
    }
    return false;
}

// On standard error, which the shell shows once the screen is given back.
void tell_how_to_make_catalog() {
    // The 64 spare bytes hold the 48 fixed characters and the final zero, so the length snprintf
    // returns is what the buffer really holds.
    char hint[CATALOG_PATH_SIZE + 64];
    int length = std::snprintf(hint, sizeof hint, "dsklog: make a catalogue with: dskutil create %s\r\n",
                               run.config.catalog_path);
    if (length > 0) write_to_handle(STANDARD_ERROR_HANDLE, hint, static_cast<uint16_t>(length));
}

bool open_catalog() {
    char owner[1] = {'\0'};
    uint16_t length = 0;
    uint16_t status = record_manager_call(OP_OPEN, run.position_block, owner, &length, run.config.catalog_path,
                                          OPEN_MODE_NORMAL);
    // Told apart from other failures because the remedy is to load the manager; any other bad
    // status gets the file message and the dskutil hint.
    if (status == STATUS_NOT_LOADED) {
        con_printf("\nData base manager must be loaded first");
        con_printf("\nType: btrieve <Return>");
        return false;
    }
    if (status != STATUS_OK) {
        con_printf("\nCan't find catalog file: %s", run.config.catalog_path);
        tell_how_to_make_catalog();
        return false;
    }
    return true;
}

// Call only after open_catalog has succeeded, since the position block then stands for an open
// file.
void close_catalog() {
    uint16_t length = 0;
    record_manager_call(OP_CLOSE, run.position_block, nullptr, &length, nullptr, 0);
}

}  // namespace

int dsklog_main(int argc, char** argv) {
    // The old vectors must be read before the new ones are set, or the values put back at exit
    // would be the program's own.
    get_interrupt_vector(CRITICAL_ERROR_INTERRUPT, &run.critical_error_vector.segment,
                         &run.critical_error_vector.offset);
    get_interrupt_vector(CTRL_BREAK_INTERRUPT, &run.ctrl_break_vector.segment, &run.ctrl_break_vector.offset);
    set_interrupt_vector(CRITICAL_ERROR_INTERRUPT, code_segment(), CRITICAL_ERROR_HANDLER_OFFSET);
    set_interrupt_vector(CTRL_BREAK_INTERRUPT, code_segment(), CTRL_BREAK_HANDLER_OFFSET);
    set_break_checking(0);

    run.config = load_startup_config(argc, argv);
    if (run.config.catalog_path_too_long) {
        con_printf("\nCatalog path longer than 79 characters: %s", run.config.rejected_path);
        return EXIT_FAILURE_CODE;
    }
    if (drives_conflict(run.config)) return EXIT_FAILURE_CODE;
    choose_screen_colors();
    if (!open_catalog()) return EXIT_FAILURE_CODE;

    // Negative means the main window did not open. The catalogue is already open by now, so this
    // way out has to close it too.
    if (run_main_screen(run) < 0) {
        con_printf("\nNot enough memory to run");
        close_catalog();
        return EXIT_FAILURE_CODE;
    }

    close_catalog();
    con_clear();
    set_interrupt_vector(CRITICAL_ERROR_INTERRUPT, run.critical_error_vector.segment, run.critical_error_vector.offset);
    set_interrupt_vector(CTRL_BREAK_INTERRUPT, run.ctrl_break_vector.segment, run.ctrl_break_vector.offset);
    // cursor_shape still holds the shape read before the menu hid the cursor, so this makes it
    // visible again.
    set_cursor_shape(static_cast<int16_t>(cursor_shape.start), static_cast<int16_t>(cursor_shape.end));
    return 0;
}

int program_entry(int argc, char** argv) {
    size_t count = 0;
    const pc::CodeEntry* code = program_code(&count);
    pc::load_program_code(code, count);
    return dsklog_main(argc, argv);
}
