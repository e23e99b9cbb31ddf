#include "platform/terminal/render.h"

#include <algorithm>
#include <bitset>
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

// CSI row ; column H, with the parameters that are 1 left out (their default).
std::string cursor_address(int row, int column) {
    if (column == 0) return row == 0 ? "\x1b[H" : control(row + 1, 'H');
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
// The shortest move of the cursor from (from_row, from_column), either -1 when unknown, to (row, column).
std::string shortest_move(int from_row, int from_column, int row, int column, const Motions& motions) {
    std::string best = cursor_address(row, column), way;
    auto consider = [&](const std::string& prefix, int along_from) {
        if (along_row(along_from, column, motions, way) && prefix.size() + way.size() < best.size()) best = prefix + way;
    };
    if (from_row < 0) return best;
    if (from_row == row) consider("", from_column);
    // Line feeds keep the column; never past the last row, where one would scroll.
    if (motions.return_and_down && row > from_row && row - from_row <= 3) consider(std::string(row - from_row, '\n'), from_column);
    if (motions.to_row && row != from_row) consider(control(row + 1, 'd'), from_column);
    return best;
}

constexpr int CELLS = SCREEN_ROWS * SCREEN_COLUMNS;
constexpr int LAST_COLUMN = SCREEN_COLUMNS - 1;

// The order the cells are painted in: row by row; or row by row without the last column, then that
// column from the top. With autowrap off a character written in the last column leaves the cursor
// on it, so the cells of that column (a frame's side) go down with one line feed each.
enum class Order { rows, last_column_after };

// The cell that `order` paints `index`th.
int cell_at(Order order, int index) {
    constexpr int first_pass = SCREEN_ROWS * LAST_COLUMN;
    if (order == Order::rows) return index;
    if (index < first_pass) return index / LAST_COLUMN * SCREEN_COLUMNS + index % LAST_COLUMN;
    return (index - first_pass) * SCREEN_COLUMNS + LAST_COLUMN;
}

// One render in one order: the terminal's state as it goes, and the bytes so far.
class Painter {
public:
    Painter(Shown& shown, const uint8_t* video, uint8_t mode, std::string& out, const Style& style, Order order,
            bool repaint)
        : shown_(shown), video_(video), mode_(mode), out_(out), style_(style), order_(order), repaint_(repaint) {}

    // Sends every cell that needs it, and leaves the line-drawing set.
    void paint_all() {
        for (int index = 0; index < CELLS; ++index) {
            int cell = cell_at(order_, index);
            if (painted_[cell]) continue;
            if (!repaint_ && same_look(cell)) {
                std::memcpy(shown_.cells + cell * 2, video_ + cell * 2, 2);
                continue;
            }
            paint(cell, index);
        }
        if (drawing_) out_ += style_.glyphs.leave;
    }

    void place_cursor(int row, int column) {
        if (shown_.row == row && shown_.column == column) return;
        out_ += shortest_move(shown_.row, shown_.column, row, column, style_.motions);
        shown_.row = row;
        shown_.column = column;
    }

private:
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
    // Still to be sent in this render.
    bool pending(int cell) const { return !painted_[cell] && (repaint_ || !same_look(cell)); }

    // Sends the cell `cell`, painted `index`th, alone or with a run of the same character after it
    // repeated by the terminal (which may take in cells that have not changed).
    void paint(int cell, int index) {
        int row = cell / SCREEN_COLUMNS, column = cell % SCREEN_COLUMNS;
        if (row != shown_.row || column != shown_.column) out_ += way_to(row, column, drawing_);
        uint8_t attr = video_[cell * 2 + 1];
        Pen pen = pen_of(mode_, attr, style_);
        set_pen(attr, pen);
        uint8_t code = video_[cell * 2];
        bool draw = draws(index, pen);
        int count = run_length(cell, index, pen, draw);
        put(code, pen, draw);
        if (count > 1) out_ += control(count - 1, 'b');
        for (int i = 0; i < count; ++i) {
            std::memcpy(shown_.cells + (cell + i) * 2, video_ + (cell + i) * 2, 2);
            painted_[cell + i] = true;
        }
        shown_.row = row;
        // With autowrap off a character in the last column leaves the cursor on it.
        shown_.column = std::min(column + count, LAST_COLUMN);
    }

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

    // Whether the cell painted `index`th goes through the line-drawing set. In utf8 a listed code
    // does while the set is in, and enters it only when the cells to send from it on, up to the
    // first that the set cannot show, save more than the way in and out cost (cursor moves and
    // pens between them cost the same in the set and out of it).
    bool draws(int index, const Pen& pen) const {
        uint8_t code = video_[cell_at(order_, index) * 2];
        if (style_.glyphs.charset != Charset::utf8) return drawn(code, pen);
        if (!sendable(code, pen, true)) return false;
        if (drawing_) return true;
        size_t saved = 0, cost = style_.glyphs.enter.size() + style_.glyphs.leave.size();
        for (int next_index = index; next_index < CELLS && saved <= cost; ++next_index) {
            int next = cell_at(order_, next_index);
            if (!pending(next)) continue;
            Pen next_pen = pen_of(mode_, video_[next * 2 + 1], style_);
            uint8_t next_code = video_[next * 2];
            if (!sendable(next_code, next_pen, true)) break;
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

    // The way from the cursor to (row, column) with the charset `drawing`: the cells between sent
    // again as they are, when they are on the cursor's row and shorter than the move; otherwise
    // the move.
    std::string way_to(int row, int column, bool drawing) const {
        return way_from(shown_.row, shown_.column, row, column, drawing);
    }
    std::string way_from(int from_row, int from_column, int row, int column, bool drawing) const {
        std::string way = shortest_move(from_row, from_column, row, column, style_.motions);
        if (from_row == row && from_column >= 0 && column > from_column && shown_.pen_known) {
            std::string again;
            for (int c = from_column; c < column && again.size() < way.size(); ++c) {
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
        return way;
    }

    // How many cells from `cell` to send as one character and its repeat: the run of cells on the
    // row alike in character and attribute, up to the last of them that needs sending, or on to
    // the end of the run where the next cell to send follows it and the longer repeat costs no
    // more than the move; one when the repeat is longer than the bytes it stands for. The
    // character must be one printable byte, or a UTF-8 glyph where the terminal repeats those.
    int run_length(int cell, int index, const Pen& pen, bool draw) const {
        if (!style_.motions.repeat) return 1;
        uint8_t code = video_[cell * 2];
        std::string_view text = sent(code, pen, draw);
        bool glyph = text.size() > 1 && style_.motions.repeat_glyphs;
        if (!glyph && (text.size() != 1 || text[0] < 0x20 || text[0] > 0x7E)) return 1;
        int row = cell / SCREEN_COLUMNS, row_end = (row + 1) * SCREEN_COLUMNS, last = cell, end = cell;
        for (int next = cell + 1; next < row_end && std::memcmp(video_ + next * 2, video_ + cell * 2, 2) == 0; ++next) {
            end = next;
            if (pending(next)) last = next;
        }
        const size_t size = text.size();
        auto repeated = [size](int count) { return (count - 1) * size > control(count - 1, 'b').size(); };
        auto run_bytes = [&](int count) { return repeated(count) ? size + control(count - 1, 'b').size() : count * size; };
        int count = last - cell + 1;
        if (end > last && end + 1 < row_end && repeated(end - cell + 1) && next_sent(index, cell, last) == end + 1) {
            size_t to_last = run_bytes(count) +
                             way_from(row, last % SCREEN_COLUMNS + 1, row, (end + 1) % SCREEN_COLUMNS, draw).size();
            if (run_bytes(end - cell + 1) <= to_last) return end - cell + 1;
        }
        return repeated(count) ? count : 1;
    }

    // The next cell to send on the row of `cell`, after the one painted `index`th and the run from
    // it to `last`; -1 when the order leaves the row first.
    int next_sent(int index, int cell, int last) const {
        for (int next_index = index + 1; next_index < CELLS; ++next_index) {
            int next = cell_at(order_, next_index);
            if (next / SCREEN_COLUMNS != cell / SCREEN_COLUMNS) return -1;
            if ((next < cell || next > last) && pending(next)) return next;
        }
        return -1;
    }

    Shown& shown_;
    const uint8_t* video_;
    uint8_t mode_;
    std::string& out_;
    const Style& style_;
    Order order_;
    bool repaint_;
    bool drawing_ = false;  // inside the terminal's line-drawing set
    std::bitset<CELLS> painted_;
};

void render_in(Order order, bool repaint, Shown& shown, const uint8_t* video, uint8_t mode, CursorView cursor,
               std::string& out, const Style& style) {
    Painter painter(shown, video, mode, out, style, order, repaint);
    painter.paint_all();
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

}  // namespace

const Style& default_style() {
    static const Style style;
    return style;
}

void render(Shown& shown, const uint8_t* video, uint8_t mode, CursorView cursor, std::string& out, const Style& style) {
    bool repaint = !shown.valid || shown.mode != mode;
    if (repaint) shown.pen_known = false;
    // Both orders where the last column has cells to send, and the shorter kept (row by row when
    // they tie); otherwise they are one.
    bool last_column_changed = repaint;
    for (int row = 0; row < SCREEN_ROWS && !last_column_changed; ++row) {
        int cell = row * SCREEN_COLUMNS + LAST_COLUMN;
        last_column_changed = std::memcmp(video + cell * 2, shown.cells + cell * 2, 2) != 0;
    }
    if (!last_column_changed) {
        render_in(Order::rows, repaint, shown, video, mode, cursor, out, style);
        return;
    }
    Shown by_rows = shown, by_column = shown;
    std::string rows_out, column_out;
    render_in(Order::rows, repaint, by_rows, video, mode, cursor, rows_out, style);
    render_in(Order::last_column_after, repaint, by_column, video, mode, cursor, column_out, style);
    bool column_shorter = column_out.size() < rows_out.size();
    shown = column_shorter ? by_column : by_rows;
    out += column_shorter ? column_out : rows_out;
}

}  // namespace pc::term
