// The main screen: the full-screen menu window and the command loop of the function keys.
#pragma once
#include <cstdint>

#include "app/run_state.h"
#include "screen/windows.h"

enum MenuCommand : int16_t {
    CMD_EXIT = 0,
    CMD_ADD_DISK = 1,
    CMD_UPDATE_DISK = 2,
    CMD_REMOVE_DISK = 3,
    CMD_LABEL = 4,
    CMD_LIST_LABELS = 5,
    CMD_LIST_TO_SCREEN = 6,
    CMD_LIST_TO_DISK = 7,
    CMD_HELP = 9,
};

// 0 after F10; negative, with nothing drawn, when the main window cannot be opened.
int16_t run_main_screen(RunState& run);
void draw_main_menu(WindowHandle main_window);
// Waits for an accepted function key; every other key rings the bell.
MenuCommand read_menu_command();
