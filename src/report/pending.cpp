// Placeholder until the listings land: each returns to the menu at once.
#include "report/report_commands.h"

void list_labels(uint8_t*) {}
void list_to_screen(uint8_t*) {}
void list_to_file(uint8_t*) {}
void show_help() {}
