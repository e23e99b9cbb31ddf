/*
 * Draws the menu once and then turns function keys into catalogue commands until F10.
 * run_main_screen opens the window, hides the cursor and loops: read_menu_command yields a command
 * number and run_command passes the shared position block or the source drive to the code that
 * does the work. The cursor's first shape stays in cursor_shape for the caller to restore.
 */
#include "app/main_screen.h"

#include <cstring>

#include "app/commands.h"
#include "dos/services.h"
#include "screen/screen_state.h"
#include "screen/text_mode.h"

namespace {

const char* const title_block[] = {
    "Disklog v1.5",
    " ",
    "A catalogue of your disks and the files on them",
    "Each disk is known by its volume label",
    "",
};

// Each line of text is padded to 41 characters, because draw_centred centres every line by its own
// length; unequal lines would break the two columns.
const char* const menu_block[] = {
    "Add New Disk - F1     F2 - Update Disk   ",
    " Remove Disk - F3     F4 - Label         ",
    " List Labels - F5     F6 - List to Screen",
    "List to Disk - F7                        ",
    " ",
    "       HELP! - F9    F10 - Exit          ",
    "",
};

void draw_centred(WindowHandle window, const char* const* lines, int first_row) {
    // An empty string ends the list, so a blank row has to be " ". "Disklog v1.5", 12 characters,
    // starts 6 columns left of the middle. A line must not be wider than the screen.
    for (int i = 0; lines[i][0] != '\0'; ++i) {
        win_goto(window, static_cast<int16_t>(i + first_row), static_cast<int16_t>(SCREEN_COLUMNS / 2 - std::strlen(lines[i]) / 2));
        win_puts(window, lines[i]);
    }
}

void run_command(MenuCommand command, RunState& run) {
    switch (command) {
    case CMD_ADD_DISK: add_disk(run.position_block, run.config.source_drive); break;
    case CMD_UPDATE_DISK: update_disk(run.position_block, run.config.source_drive); break;
    case CMD_REMOVE_DISK: remove_disk(run.position_block); break;
    case CMD_LABEL: label_disk(run.config.source_drive); break;
    case CMD_LIST_LABELS: list_labels(run.position_block); break;
    case CMD_LIST_TO_SCREEN: list_to_screen(run.position_block); break;
    case CMD_LIST_TO_DISK: list_to_file(run.position_block); break;
    case CMD_HELP: show_help(); break;
    // CMD_EXIT comes here too and does nothing, since the loop runs a command before testing for
    // the end.
    default: break;
    }
}

}  // namespace

void draw_main_menu(WindowHandle main_window) {
    win_set_colors(main_window, screen_colors.screen.foreground, screen_colors.screen.background);
    win_puts(main_window, "\f");
    draw_centred(main_window, title_block, 2);
    draw_centred(main_window, menu_block, 12);
}

MenuCommand read_menu_command() {
    for (;;) {
        if (read_raw_key() != KEY_EXTENDED) {
            sound_bell();
            continue;
        }
        int16_t scan = read_raw_key();
        // A function key arrives as two reads, the second being its scan code. F3 gives 1 + 2,
        // CMD_REMOVE_DISK; F8 is refused, as no command has number 8.
        if ((scan >= SCAN_F1 && scan <= SCAN_F7) || scan == SCAN_F9 || scan == SCAN_F10)
            return static_cast<MenuCommand>(scan == SCAN_F10 ? CMD_EXIT : CMD_ADD_DISK + scan - SCAN_F1);
        sound_bell();
    }
}

int16_t run_main_screen(RunState& run) {
    WindowHandle main_window = win_open(1, 1, SCREEN_ROWS, SCREEN_COLUMNS);
    if (main_window < 0) return main_window;
    // The BIOS answers in single bytes: the low bytes of the two words.
    uint8_t row = 0, column = 0;
    read_cursor(reinterpret_cast<uint8_t*>(&cursor_shape.start), reinterpret_cast<uint8_t*>(&cursor_shape.end), &row,
                &column, 0);
    // Adding 32 sets bit 5 of the start line, which hides the cursor in the BIOS; the stored shape
    // is left unchanged.
    set_cursor_shape(static_cast<int16_t>(cursor_shape.start + 32), static_cast<int16_t>(cursor_shape.end));
    draw_main_menu(main_window);
    MenuCommand command;
    do {
        command = read_menu_command();
        run_command(command, run);
    } while (command != CMD_EXIT);
    return 0;
}
