#include "platform/terminal/render.h"

#include <cstdio>
#include <cstring>
#include <string_view>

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

std::string control(int value, char final) { return "\x1b[" + std::to_string(value) + final; }

std::string cursor_address(int row, int column) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    return text;
}

// The shortest way along a row from column `from` (-1 when unknown) to `to`; false when the
// terminal has none.
bool along_row(int from, int to, const Motions& motions, std::string& way) {
    bool found = false;
    auto consider = [&](std::string candidate) {
        if (!found || candidate.size() < way.size()) way = std::move(candidate);
        found = true;
    };
    if (from == to) consider("");
    if (from >= 0 && to > from && motions.forward) consider(to - from == 1 ? "\x1b[C" : control(to - from, 'C'));
    if (motions.return_and_down && to == 0) consider("\r");
    if (motions.return_and_down && motions.forward && to > 0) consider("\r" + control(to, 'C'));
    if (motions.to_column) consider(control(to + 1, 'G'));
    return found;
}

// The shortest move of the cursor from where `shown` has it to (row, column).
std::string shortest_move(const Shown& shown, int row, int column, const Motions& motions) {
    std::string best = cursor_address(row, column), way;
    auto consider = [&](const std::string& prefix, int from_column) {
        if (along_row(from_column, column, motions, way) && prefix.size() + way.size() < best.size()) best = prefix + way;
    };
    if (shown.row < 0) return best;
    if (shown.row == row) consider("", shown.column);
    // Line feeds keep the column; never past the last row, where one would scroll.
    if (motions.return_and_down && row > shown.row && row - shown.row <= 3) consider(std::string(row - shown.row, '\n'), shown.column);
    if (motions.to_row && row != shown.row) consider(control(row + 1, 'd'), shown.column);
    return best;
}

// One render: the terminal's state as it goes, and the bytes so far.
class Painter {
public:
    Painter(Shown& shown, const uint8_t* video, uint8_t mode, std::string& out, const Style& style)
        : shown_(shown), video_(video), mode_(mode), out_(out), style_(style) {}

    bool same_look(int cell) const {
        const uint8_t* now = video_ + cell * 2;
        const uint8_t* before = shown_.cells + cell * 2;
        if (now[0] == before[0] && now[1] == before[1]) return true;
        // Codes and attributes that the terminal shows alike (double and single lines in the
        // line-drawing set, say) need not be sent again.
        Pen pen = pen_of(mode_, now[1], style_);
        return pen == pen_of(mode_, before[1], style_) && glyph(now[0], pen) == glyph(before[0], pen) &&
               drawn(now[0], pen) == drawn(before[0], pen);
    }

    // Sends the cells from `cell` on that need it and returns the number sent: one, or a run of
    // one character repeated by the terminal (which may take in cells that have not changed).
    int paint(int cell, bool repaint) {
        int row = cell / SCREEN_COLUMNS, column = cell % SCREEN_COLUMNS;
        if (row != shown_.row || column != shown_.column) move(row, column);
        uint8_t attr = video_[cell * 2 + 1];
        Pen pen = pen_of(mode_, attr, style_);
        set_pen(attr, pen);
        uint8_t code = video_[cell * 2];
        bool draw = draws(cell, repaint, pen);
        int count = run_length(cell, repaint, pen, draw);
        put(code, pen, draw);
        if (count > 1) out_ += control(count - 1, 'b');
        for (int i = 0; i < count; ++i) std::memcpy(shown_.cells + (cell + i) * 2, video_ + (cell + i) * 2, 2);
        // With autowrap off the cursor stays on the last column; take the column as unknown
        // rather than rely on it (the row is known either way).
        shown_.row = row;
        shown_.column = column + count < SCREEN_COLUMNS ? column + count : -1;
        return count;
    }

    void finish() {
        if (drawing_) out_ += style_.glyphs.leave;
    }

    void place_cursor(int row, int column) {
        if (shown_.row == row && shown_.column == column) return;
        out_ += shortest_move(shown_, row, column, style_.motions);
        shown_.row = row;
        shown_.column = column;
    }

private:
    // How the cell looks: its UTF-8 glyph, or the byte of the charset in use.
    std::string_view glyph(uint8_t code, const Pen& pen) const {
        if (pen.blank) code = ' ';
        if (style_.glyphs.charset == Charset::utf8) return cp437_utf8(code);
        return std::string_view(&style_.glyphs.byte[code], 1);
    }
    // Must go through the line-drawing set (charsets other than utf8).
    bool drawn(uint8_t code, const Pen& pen) const {
        return style_.glyphs.charset != Charset::utf8 && style_.glyphs.drawn[pen.blank ? ' ' : code];
    }
    // Can be sent with the line-drawing set in (`drawing`) or out, and what is sent then.
    bool sendable(uint8_t code, const Pen& pen, bool drawing) const {
        bool listed = style_.glyphs.drawn[pen.blank ? ' ' : code];
        return style_.glyphs.charset == Charset::utf8 ? !drawing || listed : drawing == listed;
    }
    std::string_view sent(uint8_t code, const Pen& pen, bool drawing) const {
        if (!drawing) return glyph(code, pen);
        return std::string_view(&style_.glyphs.byte[pen.blank ? ' ' : code], 1);
    }

    // Whether the cell goes through the line-drawing set. In utf8 a listed code does while the set
    // is in, and enters it only for a run of such cells to send that saves more than the way in
    // and out cost.
    bool draws(int cell, bool repaint, const Pen& pen) const {
        uint8_t code = video_[cell * 2];
        if (style_.glyphs.charset != Charset::utf8) return drawn(code, pen);
        if (!sendable(code, pen, true)) return false;
        if (drawing_) return true;
        size_t saved = 0, cost = style_.glyphs.enter.size() + style_.glyphs.leave.size();
        int row_end = (cell / SCREEN_COLUMNS + 1) * SCREEN_COLUMNS;
        for (int next = cell; next < row_end && saved <= cost; ++next) {
            Pen next_pen = pen_of(mode_, video_[next * 2 + 1], style_);
            uint8_t next_code = video_[next * 2];
            if (!sendable(next_code, next_pen, true) || (!repaint && same_look(next))) break;
            saved += glyph(next_code, next_pen).size() - 1;
        }
        return saved > cost;
    }

    void put(uint8_t code, const Pen& pen, bool draw) {
        if (draw != drawing_) {
            drawing_ = draw;
            out_ += drawing_ ? style_.glyphs.enter : style_.glyphs.leave;
        }
        out_ += sent(code, pen, draw);
    }

    void set_pen(uint8_t attr, const Pen& pen) {
        if (shown_.pen_known && shown_.pen_attr == attr) return;
        Pen previous;
        if (shown_.pen_known) previous = pen_of(mode_, shown_.pen_attr, style_);
        if (!shown_.pen_known || !(pen == previous)) {
            std::string params = sgr_params(shown_.pen_known ? &previous : nullptr, pen);
            if (!params.empty()) out_ += "\x1b[" + params + "m";
        }
        shown_.pen_known = true;
        shown_.pen_attr = attr;
    }

    // The cells between the cursor and `column` on its row, sent again as they are, when they are
    // shorter than the move; otherwise the move.
    void move(int row, int column) {
        std::string way = shortest_move(shown_, row, column, style_.motions);
        if (shown_.row == row && shown_.column >= 0 && column > shown_.column && shown_.pen_known) {
            std::string again;
            const bool drawing = drawing_;
            for (int c = shown_.column; c < column && again.size() < way.size(); ++c) {
                const uint8_t* cell = shown_.cells + (row * SCREEN_COLUMNS + c) * 2;
                Pen pen = pen_of(mode_, cell[1], style_);
                if (cell[1] != shown_.pen_attr || !sendable(cell[0], pen, drawing)) {
                    again = way;  // another pen or charset: not worth it
                    break;
                }
                again += sent(cell[0], pen, drawing);
            }
            if (again.size() < way.size()) way = again;
        }
        out_ += way;
    }

    // How many cells from `cell` to send as one character and its repeat: the run of cells on the
    // row alike in character and attribute, up to the last of them that needs sending, when the
    // repeat is shorter than the bytes it stands for. The character must be one printable byte.
    int run_length(int cell, bool repaint, const Pen& pen, bool draw) const {
        if (!style_.motions.repeat) return 1;
        uint8_t code = video_[cell * 2];
        std::string_view text = sent(code, pen, draw);
        if (text.size() != 1 || text[0] < 0x20 || text[0] > 0x7E) return 1;
        int row_end = (cell / SCREEN_COLUMNS + 1) * SCREEN_COLUMNS, last = cell;
        for (int next = cell + 1; next < row_end; ++next) {
            if (std::memcmp(video_ + next * 2, video_ + cell * 2, 2) != 0) break;
            if (repaint || !same_look(next)) last = next;
        }
        int count = last - cell + 1;
        return count - 1 > static_cast<int>(control(count - 1, 'b').size()) ? count : 1;
    }

    Shown& shown_;
    const uint8_t* video_;
    uint8_t mode_;
    std::string& out_;
    const Style& style_;
    bool drawing_ = false;  // inside the terminal's line-drawing set
};

}  // namespace

const Style& default_style() {
    static const Style style;
    return style;
}

void render(Shown& shown, const uint8_t* video, uint8_t mode, CursorView cursor, std::string& out, const Style& style) {
    bool repaint = !shown.valid || shown.mode != mode;
    if (repaint) shown.pen_known = false;
    Painter painter(shown, video, mode, out, style);
    for (int cell = 0; cell < SCREEN_ROWS * SCREEN_COLUMNS; ++cell) {
        if (!repaint && painter.same_look(cell)) {
            std::memcpy(shown.cells + cell * 2, video + cell * 2, 2);
            continue;
        }
        cell += painter.paint(cell, repaint) - 1;
    }
    painter.finish();
    shown.valid = true;
    shown.mode = mode;

    if (cursor.hidden) {
        if (shown.cursor_visible != 0) out += "\x1b[?25l";
        shown.cursor_visible = 0;
        return;
    }
    painter.place_cursor(cursor.row, cursor.column);
    if (shown.cursor_visible != 1) out += "\x1b[?25h";
    shown.cursor_visible = 1;
}

}  // namespace pc::term
