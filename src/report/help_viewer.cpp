// F9: pages through dsklog.hlp, from the current directory or else from the directory that
// DSKLOG names, 20 lines to a page.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/services.h"
#include "platform/pc/file_access.h"
#include "report/report_commands.h"
#include "report/text_stream.h"
#include "screen/boxes.h"
#include "screen/text_mode.h"
#include "screen/windows.h"

namespace {

constexpr const char* HELP_FILE_NAME = "dsklog.hlp";
constexpr size_t NAME_BUFFER_SIZE = 100;
constexpr size_t PIECE_CHARS = 77;  // with its line feed, one row of the 78-column interior
constexpr int LINES_PER_PAGE = 20;
constexpr int16_t PROMPT_ROW = 22;

const char* const not_found_message[] = {
    "Help file not found in default\n",
    "or Environment directory.\n",
};

// The value of DSKLOG joined directly to the file name; false when it does not fit the buffer.
bool environment_help_name(char* name) {
    const char* prefix = std::getenv("DSKLOG");
    if (!prefix) prefix = "";
    size_t length = std::strlen(prefix);
    if (length + std::strlen(HELP_FILE_NAME) >= NAME_BUFFER_SIZE) return false;
    std::memcpy(name, prefix, length);
    std::strcpy(name + length, HELP_FILE_NAME);
    return true;
}

// A name that is no regular file (a directory, a FIFO) counts as not found.
std::FILE* open_help_file(char* name) {
    std::FILE* file = pc::open_regular_file(HELP_FILE_NAME);
    if (!file && environment_help_name(name)) file = pc::open_regular_file(name);
    return file;
}

void page_through(WindowHandle window, std::FILE* file, char* piece) {
    int lines = 0;
    bool go_on = true;
    while (go_on && text_read_piece(file, piece, PIECE_CHARS)) {
        win_puts(window, piece);
        lines = (lines + 1) % LINES_PER_PAGE;
        if (lines == 0) {
            win_goto(window, PROMPT_ROW, 1);
            win_puts(window, "Press Esc to quit, Space to continue..");
            go_on = read_raw_key() != KEY_ESC;
            win_clear(window);
        }
    }
    if (go_on && lines != 0) {
        win_goto(window, PROMPT_ROW, 1);
        win_puts(window, "Press any key to continue..");
        read_raw_key();
    }
}

}  // namespace

void show_help() {
    // The name of the second place, then each piece read.
    char buffer[NAME_BUFFER_SIZE];
    std::FILE* file = open_help_file(buffer);
    if (!file) {
        message_box(2, not_found_message);
        return;
    }
    WindowHandle window = win_open(1, 1, 24, SCREEN_COLUMNS);
    if (window >= 0) {
        page_through(window, file, buffer);
        win_close(window);
    }
    std::fclose(file);
}
