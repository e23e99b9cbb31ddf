// Code page 437, the PC's character set, as UTF-8: each code's glyph (the control codes as the
// symbols the screen shows for them), and back from a typed glyph to its code.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

// UTF-8 of the glyph of `code` (01h is a face, 7Fh a house, FFh the no-break space).
const char* cp437_utf8(uint8_t code);

// The code, 80h to FFh, whose glyph is the UTF-8 text `glyph`; 0 when none is. Below 80h a typed
// character is its ASCII byte, and the symbols of the control codes are not typed characters.
uint8_t cp437_code_of(std::string_view glyph);

}  // namespace pc
