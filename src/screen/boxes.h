// The message box (lines, a key prompt, one key) and the wait box ("One moment please..").
#pragma once
#include <cstdint>

#include "screen/windows.h"

int16_t message_box(int16_t count, const char* const* lines);
// Opens the wait box and returns its handle (-1 when it could not be opened); close it with win_close.
WindowHandle wait_box();
