// The numbers of the BIOS calls the program makes: the video interrupt's functions and the
// equipment list.
#pragma once
#include <cstdint>

constexpr int16_t VIDEO_INTERRUPT = 0x10;
constexpr int16_t EQUIPMENT_INTERRUPT = 0x11;

enum VideoFunction : uint8_t {
    VIDEO_SET_CURSOR_SHAPE = 0x01,
    VIDEO_SET_CURSOR = 0x02,
    VIDEO_READ_CURSOR = 0x03,
    VIDEO_SCROLL_UP = 0x06,
    VIDEO_SCROLL_DOWN = 0x07,
    VIDEO_WRITE_CELLS = 0x09,
    VIDEO_GET_MODE = 0x0F,
};
