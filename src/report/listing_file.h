// The listing file that F7 writes: its name and how its entries are grouped.
#pragma once
#include <cstdint>

constexpr const char* LISTING_FILE_NAME = "dsklog.lst";

// Indexed by key number: how many leading characters of an entry's key value make its group.
extern const int16_t group_lengths[4];
