// Thin routines over DOS and the BIOS: keys, current drive, vectors, break checking, writes to a
// handle, video mode, cursor and equipment list.
#pragma once
#include <cstdint>

struct EquipmentInfo {
    uint8_t printers;
    uint8_t serial_ports;
    uint8_t initial_video_mode;
    uint8_t diskette_drives;
    uint8_t maths_coprocessor;
};

// DOS 07h: one key byte, no echo; 0 announces an extended key whose scan code comes next.
int16_t read_raw_key();
// DOS 19h: the default drive, 0 = A.
int16_t current_drive();
// DOS 33h/01h: sets extended Ctrl-Break checking; returns DL as DOS leaves it.
int16_t set_break_checking(int16_t flag);
// DOS 35h and 25h.
void get_interrupt_vector(int16_t number, uint16_t* segment, uint16_t* offset);
void set_interrupt_vector(int16_t number, uint16_t segment, uint16_t offset);
constexpr uint16_t STANDARD_ERROR_HANDLE = 2;
// DOS 40h: `length` bytes of `text` to `handle`, copied through the data segment; false when DOS
// refused or wrote less.
bool write_to_handle(uint16_t handle, const char* text, uint16_t length);
// BIOS 10h/0Fh.
void get_video_mode(int16_t* mode, int16_t* columns, int16_t* page);
// BIOS 10h/01h.
void set_cursor_shape(int16_t start, int16_t end);
// BIOS 10h/03h; each result is written as a single byte.
void read_cursor(uint8_t* start, uint8_t* end, uint8_t* row, uint8_t* column, int16_t page);
// BIOS 11h.
void read_equipment(EquipmentInfo* info);
// The character written to the DOS console (DOS 06h); 7 is the bell.
void console_output(uint8_t character);
// The bell: character 7 on the DOS console.
void sound_bell();
