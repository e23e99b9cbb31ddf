// F5: every disk label of the catalogue once, three to a row and 18 rows to a page.
#include <cstdio>

#include "report/listing_windows.h"
#include "report/report_commands.h"
#include "store/catalog_record.h"
#include "store/record_manager.h"

namespace {

constexpr int CELLS_PER_ROW = 3;
constexpr int ROWS_PER_PAGE = 18;
constexpr int16_t PROMPT_ROW = 21;

}  // namespace

void list_labels(uint8_t* position_block) {
    CatalogRecord record;
    uint16_t data_length = CATALOG_RECORD_SIZE;
    char key[KEY_BUFFER_SIZE] = {};
    char cell[16];

    WindowHandle heading = open_heading_window(3);
    if (heading < 0) return;
    win_puts(heading, "  Disk Labels in Catalog:");
    WindowHandle body = open_body_window(3, heading);
    if (body < 0) return;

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
                wait_for_any_key(body, PROMPT_ROW);
                win_clear(body);
            }
        }
        status = record_manager_call(OP_GET_GREATER, position_block, &record, &data_length, key, KEY_LABEL);
    }
    wait_for_any_key(body, PROMPT_ROW);
    win_close(body);
    win_close(heading);
}
