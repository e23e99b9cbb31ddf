// The PC keyboard's scan codes for the extended keys, by name: "F1" to "F12", with the prefixes
// "S-", "C-" and "A-" for Shift, Ctrl and Alt, and "Up", "Down", "Left", "Right", "Home", "End",
// "PgUp", "PgDn", "Ins", "Del" (also with "C-" and "A-").
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// The bytes of the ordinary keys that have names.
enum : uint8_t { KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32 };

// F1 to F10 are consecutive from each first code, F11 and F12 likewise.
enum : uint8_t {
    SCAN_F1 = 59, SCAN_F10 = 68, SCAN_SHIFT_F1 = 84, SCAN_CTRL_F1 = 94, SCAN_ALT_F1 = 104,
    SCAN_F11 = 133, SCAN_F12 = 134, SCAN_SHIFT_F11 = 135, SCAN_CTRL_F11 = 137, SCAN_ALT_F11 = 139,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
};

enum class Modifier { none, shift, ctrl, alt };

// Scan code of function key 1..12 with a modifier.
uint8_t function_key_scan(int number, Modifier modifier);
// Scan code of a cursor or editing key (SCAN_UP, SCAN_HOME, ...) with a modifier; Shift gives the
// key itself, as the PC keyboard does.
uint8_t cursor_key_scan(uint8_t plain_scan, Modifier modifier);

// Scan code of a named extended key, or nothing when the name is not one.
std::optional<uint8_t> scan_code_of(std::string_view name);

}  // namespace pc
