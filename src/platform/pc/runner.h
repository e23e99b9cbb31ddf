// Running the program on the booted machine, and its screen model as text.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

using ProgramEntry = int (*)(int argc, char** argv);

// Calls the program's entry; its exit code, also when it ended through the machine.
int run_entry(ProgramEntry entry, int argc, char** argv);

// Row `row` (0 to 24) of a 4000-byte screen buffer as UTF-8, code page 437 glyphs included.
std::string screen_row_utf8(const uint8_t* screen, int row);
// The text of a screen buffer for a shell: the rows from the first to the last that holds
// anything but blanks, trailing blanks dropped, each ended by a line feed.
std::string screen_text(const uint8_t* screen);

}  // namespace pc
