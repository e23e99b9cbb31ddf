// The headless front end: the program runs on the substitute PC with a key script instead of a
// terminal, in a child process (so each run starts from the program's load state), and the result
// is the screen model, the bells, what the program wrote to its standard error and the exit code.
// A run whose script runs out while the program waits for a key ends with an error instead of a hang.
//
// Key script: words separated by blanks. A key name (F1 to F12 with S-, C-, A-; Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Ins, Del; Esc, Enter, Tab, Backspace, Space), a text in double
// quotes (its bytes, \" and \\ escaped), or a byte as 0xNN.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/runner.h"

namespace pc {

struct HeadlessSetup {
    std::vector<std::string> args;  // the words after the program name
    std::string keys;                // the key script
    MachineConfig config;
    std::string directory;           // working directory of the run; empty: the current one
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // set, or unset
};

struct Screen {
    std::vector<uint8_t> cells;  // 4000 bytes: character and attribute, row by row
    VideoState video{};          // mode and cursor at the same moment
    std::string row(int r) const;             // row r (1 to 25) as UTF-8
    uint8_t char_at(int r, int c) const;      // rows and columns from 1
    uint8_t attr_at(int r, int c) const;
    std::string text() const;                 // screen_text
};

struct HeadlessResult {
    int exit_code = -1;
    std::string error;  // empty when the program ended by itself
    int bells = 0;
    std::string standard_error;        // the bytes the program wrote to DOS handle 2
    Screen screen;                     // at the end
    std::vector<Screen> key_waits;     // the screen each time the program waited for keys
    std::vector<int> bells_at_wait;    // bells rung before each of those waits
    VideoState video{};  // at the end
    uint16_t vector_segment[256] = {};
    uint16_t vector_offset[256] = {};
    bool break_checking = true;
};

// The bytes of a key script, one entry per key (an extended key gives two bytes); throws
// std::invalid_argument on a word that is not a key.
std::vector<std::vector<uint8_t>> parse_key_script(const std::string& script);

HeadlessResult run_headless(const HeadlessSetup& setup, ProgramEntry entry);

}  // namespace pc
