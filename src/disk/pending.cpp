// Placeholder until the disk commands land: each returns to the menu at once.
#include "disk/disk_commands.h"

void add_disk(uint8_t*, int16_t) {}
void update_disk(uint8_t*, int16_t) {}
void remove_disk(uint8_t*) {}
void label_disk(int16_t) {}
