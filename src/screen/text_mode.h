// The PC's text screen the program draws on, 80 × 25 cells of a character and its attribute,
// and the keys it reads through read_raw_key: 0 announces an extended key, whose scan code the
// next read gives.
#pragma once
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLUMNS;
constexpr int ROW_BYTES = SCREEN_COLUMNS * 2;
constexpr int SCREEN_BYTES = SCREEN_CELLS * 2;

constexpr int16_t KEY_EXTENDED = 0;
constexpr int16_t KEY_ESC = 27;

// Scan codes of the function keys: F1 to F10 are consecutive.
constexpr int16_t SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F7 = 65, SCAN_F9 = 67, SCAN_F10 = 68;
