/*
 * Defines the shared colours and cursor shape, zero until filled.
 */
#include "screen/screen_state.h"

ScreenColors screen_colors{};
CursorShape cursor_shape{0, 0};
