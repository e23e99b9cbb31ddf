// Video memory to terminal bytes. Given what the terminal shows now and the current video memory,
// render() appends the escape sequences and text that bring the terminal up to date: only the
// cells that changed, a cursor move only where a run of changed cells breaks (the shortest the
// terminal offers, or the unchanged cells between sent again when that is shorter), a run of one
// character sent once and repeated where the terminal can, an SGR only where the pen changes, and
// at the end the cursor's place and visibility. The cells go row by row, or the last column after
// the others (down by line feeds), whichever is shorter. Pure: no I/O.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/memory.h"
#include "platform/terminal/glyphs.h"

namespace pc::term {

// What the renderer knows of the terminal. Unknown parts are re-sent in full.
struct Shown {
    bool valid = false;  // false: nothing shown yet, or the screen was disturbed; repaint every cell
    uint8_t mode = 0;    // video mode the cells were rendered in
    uint8_t cells[SCREEN_BYTES] = {};
    bool pen_known = false;
    uint8_t pen_attr = 0;     // the attribute whose pen the terminal has now
    int row = -1, column = -1;  // the terminal's cursor, -1 when unknown (a row can be known alone)
    int cursor_visible = -1;    // 1 shown, 0 hidden, -1 unknown
};

struct CursorView {
    int row, column;  // from 0
    bool hidden;
};

// The terminal's shorter ways, where its terminfo has them in their ECMA-48 forms; without any, a
// move is a full cursor address (CSI row ; column H) and every cell is sent.
struct Motions {
    bool return_and_down = false;  // cr and cud1: CR to the first column, LF one row down
    bool forward = false;          // cuf: CSI n C
    bool to_column = false;        // hpa: CSI n G
    bool to_row = false;           // vpa: CSI n d
    bool repeat = false;           // rep: a printable byte, then CSI n b repeats it n times more
    bool repeat_glyphs = false;    // with rep, a UTF-8 glyph is repeated too (the terminal showed it does)
};

// What the terminal can show: its characters, whether it has the bright colours 8 to 15 (on a
// terminal of 8 colours a bright foreground is its colour 0 to 7 in bold, as the linux console
// and the old xterms show bold), and its motions.
struct Style {
    Glyphs glyphs;
    bool sixteen_colours = true;
    Motions motions;
};
// UTF-8, sixteen colours, no motions beyond the cursor address.
const Style& default_style();

// Forgets everything about the terminal: the next render repaints it all.
inline void invalidate(Shown& shown) { shown = Shown{}; }

// Appends to `out` what makes the terminal show `video` (4000 bytes) in video mode `mode`
// (7 monochrome, else colour) with `cursor`, and records it in `shown`. Autowrap is assumed off
// (a character written in the last column leaves the cursor there).
// The line-drawing set, when the style uses it, is left again before the text ends.
void render(Shown& shown, const uint8_t* video, uint8_t mode, CursorView cursor, std::string& out,
            const Style& style = default_style());

}  // namespace pc::term
