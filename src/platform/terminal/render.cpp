#include "platform/terminal/render.h"

#include <cstdio>

#include "platform/pc/cp437.h"

namespace pc::term {
namespace {

// The terminal's rendition of one attribute byte.
struct Pen {
    int fg = -1, bg = -1;  // ANSI colour codes (30-37, 90-97; 40-47), -1 the terminal's default
    bool bold = false, underline = false, reverse = false, blink = false;
    bool blank = false;    // the character is not shown (monochrome invisible attributes)
    bool operator==(const Pen&) const = default;
};

// CGA colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to ANSI.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Pen colour_pen(uint8_t attr, bool sixteen_colours) {
    Pen pen;
    int fg = attr & 0x0F;
    pen.fg = fg < 8 ? 30 + ansi_colour[fg] : sixteen_colours ? 90 + ansi_colour[fg - 8] : 30 + ansi_colour[fg - 8];
    pen.bold = fg >= 8 && !sixteen_colours;
    pen.bg = 40 + ansi_colour[(attr >> 4) & 0x07];  // bit 7 blinks instead of brightening
    pen.blink = (attr & 0x80) != 0;
    return pen;
}

// The monochrome adapter: 0x07 normal, 0x70 reverse, foreground 1 underlined, bit 3 intense,
// bit 7 blink; foreground and background both 0 show nothing.
Pen mono_pen(uint8_t attr) {
    Pen pen;
    uint8_t colours = attr & 0x77;
    if (colours == 0x00) {
        pen.blank = true;
        return pen;
    }
    pen.reverse = colours == 0x70;
    pen.underline = !pen.reverse && (attr & 0x07) == 0x01;
    pen.bold = (attr & 0x08) != 0;
    pen.blink = (attr & 0x80) != 0;
    return pen;
}

Pen pen_of(uint8_t mode, uint8_t attr, const Style& style) {
    return mode == 7 ? mono_pen(attr) : colour_pen(attr, style.sixteen_colours);
}

void add_param(std::string& params, int value) {
    if (!params.empty()) params += ';';
    params += std::to_string(value);
}

void add_flag(std::string& params, bool now, bool before, int on, int off) {
    if (now != before) add_param(params, now ? on : off);
}

// SGR parameters that turn pen `from` into pen `to`; from the reset state when `from` is unknown.
std::string sgr_params(const Pen* from, const Pen& to) {
    std::string params;
    Pen reset;
    if (!from) {
        add_param(params, 0);
        from = &reset;
    }
    if (to.fg != from->fg) add_param(params, to.fg < 0 ? 39 : to.fg);
    if (to.bg != from->bg) add_param(params, to.bg < 0 ? 49 : to.bg);
    add_flag(params, to.bold, from->bold, 1, 22);
    add_flag(params, to.underline, from->underline, 4, 24);
    add_flag(params, to.reverse, from->reverse, 7, 27);
    add_flag(params, to.blink, from->blink, 5, 25);
    return params;
}

void move_to(std::string& out, int row, int column) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    out += text;
}

}  // namespace

const Style& default_style() {
    static const Style style;
    return style;
}

void render(Shown& shown, const uint8_t* video, uint8_t mode, CursorView cursor, std::string& out, const Style& style) {
    const Glyphs& glyphs = style.glyphs;
    bool drawing = false;  // inside the terminal's line-drawing set
    bool repaint = !shown.valid || shown.mode != mode;
    if (repaint) shown.pen_known = false;
    for (int cell = 0; cell < SCREEN_ROWS * SCREEN_COLUMNS; ++cell) {
        const uint8_t* now = video + cell * 2;
        uint8_t* before = shown.cells + cell * 2;
        if (!repaint && now[0] == before[0] && now[1] == before[1]) continue;
        int row = cell / SCREEN_COLUMNS, column = cell % SCREEN_COLUMNS;
        if (row != shown.row || column != shown.column) move_to(out, row, column);

        Pen pen = pen_of(mode, now[1], style);
        Pen previous;
        if (shown.pen_known) previous = pen_of(mode, shown.pen_attr, style);
        if (!shown.pen_known || !(pen == previous)) {
            std::string params = sgr_params(shown.pen_known ? &previous : nullptr, pen);
            if (!params.empty()) out += "\x1b[" + params + "m";
        }
        shown.pen_known = true;
        shown.pen_attr = now[1];
        uint8_t code = pen.blank ? ' ' : now[0];
        if (glyphs.charset == Charset::utf8) {
            out += cp437_utf8(code);
        } else {
            if (glyphs.drawn[code] != drawing) {
                drawing = glyphs.drawn[code];
                out += drawing ? glyphs.enter : glyphs.leave;
            }
            out += glyphs.byte[code];
        }

        before[0] = now[0];
        before[1] = now[1];
        // With autowrap off the cursor stays on the last column; say unknown rather than rely on it.
        shown.row = column + 1 < SCREEN_COLUMNS ? row : -1;
        shown.column = column + 1 < SCREEN_COLUMNS ? column + 1 : -1;
    }
    if (drawing) out += glyphs.leave;
    shown.valid = true;
    shown.mode = mode;

    if (cursor.hidden) {
        if (shown.cursor_visible != 0) out += "\x1b[?25l";
        shown.cursor_visible = 0;
        return;
    }
    if (shown.row != cursor.row || shown.column != cursor.column) {
        move_to(out, cursor.row, cursor.column);
        shown.row = cursor.row;
        shown.column = cursor.column;
    }
    if (shown.cursor_visible != 1) out += "\x1b[?25h";
    shown.cursor_visible = 1;
}

}  // namespace pc::term
