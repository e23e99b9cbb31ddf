/*
 * Turns a key name such as "C-F12" into the scan code of an extended key. The name is lowercased
 * and loses at most one modifier prefix; the rest is then either computed as a function key from
 * its number or looked up in the table of cursor keys. Both paths end in the two functions that a
 * caller can also use directly, and nothing is kept between calls.
 */
#include "platform/pc/keys.h"

#include <cctype>
#include <string>

namespace pc {
namespace {

struct CursorKey {
    const char* name;
    uint8_t plain, ctrl, alt;
};

// The Ctrl and Alt codes keep no fixed distance from the plain one, so each key lists them; names
// are in lower case to match the lowered input.
constexpr CursorKey cursor_keys[] = {
    {"home", SCAN_HOME, 119, 151}, {"up", SCAN_UP, 141, 152},    {"pgup", SCAN_PGUP, 132, 153},
    {"left", SCAN_LEFT, 115, 155}, {"right", SCAN_RIGHT, 116, 157}, {"end", SCAN_END, 117, 159},
    {"down", SCAN_DOWN, 145, 160}, {"pgdn", SCAN_PGDN, 118, 161}, {"ins", SCAN_INS, 146, 162},
    {"del", SCAN_DEL, 147, 163},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint8_t first_of(Modifier modifier, uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
    switch (modifier) {
    case Modifier::shift: return shift;
    case Modifier::ctrl: return ctrl;
    case Modifier::alt: return alt;
    default: return plain;
    }
}

}  // namespace

// F11 starts a second block of codes: Ctrl with F12 gives 137 + 12 - 11 = 138. The number is not
// range-checked here.
uint8_t function_key_scan(int number, Modifier modifier) {
    if (number <= 10) {
        return static_cast<uint8_t>(first_of(modifier, SCAN_F1, SCAN_SHIFT_F1, SCAN_CTRL_F1, SCAN_ALT_F1) + number - 1);
    }
    return static_cast<uint8_t>(first_of(modifier, SCAN_F11, SCAN_SHIFT_F11, SCAN_CTRL_F11, SCAN_ALT_F11) + number - 11);
}

uint8_t cursor_key_scan(uint8_t plain_scan, Modifier modifier) {
    for (const CursorKey& key : cursor_keys) {
        if (key.plain != plain_scan) continue;
        if (modifier == Modifier::ctrl) return key.ctrl;
        if (modifier == Modifier::alt) return key.alt;
        return key.plain;
    }
    // A code outside the table comes back unchanged, whatever the modifier.
    return plain_scan;
}

std::optional<uint8_t> scan_code_of(std::string_view name) {
    std::string key = lower(name);
    Modifier modifier = Modifier::none;
    if (key.size() > 2 && key[1] == '-') {
        switch (key[0]) {
        case 's': modifier = Modifier::shift; break;
        case 'c': modifier = Modifier::ctrl; break;
        case 'a': modifier = Modifier::alt; break;
        default: return std::nullopt;
        }
        key = key.substr(2);
    }
    if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        int number = 0;
        for (size_t i = 1; i < key.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(key[i]))) return std::nullopt;
            number = number * 10 + (key[i] - '0');
        }
        if (number < 1 || number > 12) return std::nullopt;
        return function_key_scan(number, modifier);
    }
    for (const CursorKey& cursor : cursor_keys)
        if (key == cursor.name) return cursor_key_scan(cursor.plain, modifier);
    return std::nullopt;
}

}  // namespace pc
