// What terminfo tells of the terminal: its number of colours, the strings its keys send, its
// line-drawing set, and which of the renderer's shorter motions it has. The only module that includes <term.h> (whose capability macros would clash
// with other names).
#pragma once
#include <vector>

#include "platform/terminal/glyphs.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/render.h"

namespace pc::term {

struct TerminalInfo {
    bool known = false;              // terminfo describes the terminal
    bool addresses_cursor = false;   // it can move the cursor to a row and column (cup)
    int colours = -1;  // -1 when terminfo does not know the terminal
    std::vector<KeyString> keys;  // function, cursor and editing keys that begin with Esc
    LineDrawing line_drawing;
    Motions motions;  // each only where the terminal's capability is the form the renderer sends
};

// Looks the terminal named by TERM up; `fd` is the terminal's descriptor. Writes nothing to it.
TerminalInfo read_terminfo(int fd);

}  // namespace pc::term
