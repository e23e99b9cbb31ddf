// Program-wide screen values: the colour scheme chosen at start and the cursor shape found there.
#pragma once
#include <cstdint>

struct ColorPair {
    uint16_t foreground;
    uint16_t background;
};

struct ScreenColors {
    ColorPair screen;
    ColorPair message;
    ColorPair heading;
    ColorPair wait;
};

struct CursorShape {
    uint16_t start;
    uint16_t end;
};

// Written once by the start-up; read by the windows' users.
extern ScreenColors screen_colors;
// Filled by the main screen; both words 0 at load.
extern CursorShape cursor_shape;
