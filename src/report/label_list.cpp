// F5: every disk label of the catalogue once, three to a row and 18 rows to a page.
#include <cstdio>

#include "dos/services.h"
#include "report/report_commands.h"
#include "screen/screen_state.h"
#include "screen/windows.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

constexpr int CELLS_PER_ROW = 3;
constexpr int ROWS_PER_PAGE = 18;
constexpr int16_t PROMPT_ROW = 21;

void wait_at_prompt(WindowHandle body) {
    win_goto(body, PROMPT_ROW, 1);
    win_puts(body, "Press any key to continue..");
    read_raw_key();
}

}  // namespace

void list_labels(uint8_t* position_block) {
    CatalogRecord record;
    uint16_t data_length = CATALOG_RECORD_SIZE;
    char key[KEY_BUFFER_SIZE] = {};
    char cell[16];

    WindowHandle heading = win_open(1, 1, 3, 80);
    if (heading < 0) return;
    win_set_colors(heading, screen_colors.heading.foreground, screen_colors.heading.background);
    win_clear(heading);
    win_puts(heading, "  Disk Labels in Catalog:");
    WindowHandle body = win_open(3, 1, 25, 80);
    if (body < 0) {
        win_close(heading);
        return;
    }
    win_set_colors(body, screen_colors.screen.foreground, screen_colors.screen.background);
    win_clear(body);

    int cells = 0, rows = 0;
    // Get Greater skips the other entries of a disk: each label is visited once.
    uint16_t status = record_manager_call(OP_GET_FIRST, position_block, &record, &data_length, key, KEY_LABEL);
    while (status == STATUS_OK) {
        std::snprintf(cell, sizeof cell, "%.11s-   ", key);
        win_puts(body, cell);
        cells = (cells + 1) % CELLS_PER_ROW;
        if (cells == 0) {
            win_puts(body, "\n");
            rows = (rows + 1) % ROWS_PER_PAGE;
            if (rows == 0) {
                wait_at_prompt(body);
                win_clear(body);
            }
        }
        status = record_manager_call(OP_GET_GREATER, position_block, &record, &data_length, key, KEY_LABEL);
    }
    wait_at_prompt(body);
    win_close(body);
    win_close(heading);
}
