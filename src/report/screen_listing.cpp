// F6: every catalogue entry, one line each, in the order the user picks, 18 lines to a page.
#include <cstdio>

#include "dos/services.h"
#include "report/entry_format.h"
#include "report/list_order.h"
#include "report/listing_windows.h"
#include "report/report_commands.h"
#include "screen/text_mode.h"
#include "store/record_manager.h"

namespace {

constexpr int LINES_PER_PAGE = 18;
constexpr int16_t PROMPT_ROW = 20;

void write_heading(WindowHandle heading, int16_t key_number) {
    char line[LINE_BUFFER_SIZE];
    // key_number is 1 to 3 here, since list_to_screen() returns on 0; key 2 gives "Sorted by:
    // Label name, File name, ext".
    std::snprintf(line, sizeof line, " Sorted by: %s\n", sort_descriptions[key_number]);
    win_puts(heading, line);
    format_column_header(line, sizeof line);
    win_puts(heading, line);
}

void write_entry(WindowHandle body, const CatalogRecord& record) {
    char line[LINE_BUFFER_SIZE];
    // One byte is held back for the line feed: given 79, format_entry_line() leaves at most 78
    // characters, so the line feed lands at index 78 at the latest and the NUL at 79, the buffer's
    // last.
    size_t length = format_entry_line(line, sizeof line - 1, entry_values(record));
    line[length] = '\n';
    line[length + 1] = '\0';
    win_puts(body, line);
}

// Returns false when the user pressed Esc.
bool page_prompt(WindowHandle body) {
    win_goto(body, PROMPT_ROW, 1);
    win_puts(body, "Press Esc to quit, Space to continue..");
    bool go_on = read_raw_key() != KEY_ESC;
    win_clear(body);
    return go_on;
}

}  // namespace

void list_to_screen(uint8_t* position_block) {
    int16_t key_number = choose_list_order();
    if (key_number == 0) return;

    WindowHandle heading = open_heading_window(4);
    if (heading < 0) return;
    write_heading(heading, key_number);
    WindowHandle body = open_body_window(4, heading);
    if (body < 0) return;

    CatalogRecord record;
    uint16_t data_length = CATALOG_RECORD_SIZE;
    char key[KEY_BUFFER_SIZE];
    int count = 0;
    bool go_on = true;
    uint16_t status = record_manager_call(OP_GET_FIRST, position_block, &record, &data_length, key, key_number);
    while (status == STATUS_OK && go_on) {
        write_entry(body, record);
        // When the entries end exactly on a page's 18th line, this prompt is still shown, and the
        // closing one follows on the cleared body.
        if (++count == LINES_PER_PAGE) {
            count = 0;
            go_on = page_prompt(body);
        }
        status = record_manager_call(OP_GET_NEXT, position_block, &record, &data_length, key, key_number);
    }
    // After Esc a prompt has already been answered, so the windows close at once. An empty
    // catalogue comes straight here.
    if (go_on) wait_for_any_key(body, PROMPT_ROW);
    win_close(body);
    win_close(heading);
}
