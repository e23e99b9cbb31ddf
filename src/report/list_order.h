// The order of a listing: the window in which the user picks it, and the name of each order.
#pragma once
#include <cstdint>

// Indexed by key number; entry 0 is also the label column's header word.
extern const char* const sort_descriptions[4];

// Shows the order window and waits for F1, F2, F3 or Esc; every other key rings the bell.
// Returns the chosen key number (F1 2, F2 1, F3 3), or 0 for Esc or when no window can open.
int16_t choose_list_order();
