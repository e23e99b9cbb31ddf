#include "screen/windows.h"

#include <cstring>
#include <new>

#include "screen/console.h"
#include "screen/primitives.h"
#include "screen/text_mode.h"

WindowSlot window_table[MAX_WINDOWS];
int16_t open_window_count = 0;
WindowHandle top_window = -1;

namespace {

// The scratch area of a swap: one full screen.
uint8_t scratch[SCREEN_BYTES];

bool is_open(WindowHandle h) { return h >= 0 && h < MAX_WINDOWS && window_table[h].in_use; }

size_t rect_bytes(const WindowSlot& w) {
    return static_cast<size_t>(w.bottom - w.top + 1) * static_cast<size_t>(w.right - w.left + 1) * 2;
}

void use_colors(const WindowSlot& w) { set_text_attr(w.attr % 16, w.attr / 16); }

void frame_in_colors(const WindowSlot& w, bool double_line) {
    uint8_t entry_attr = text_attr;
    use_colors(w);
    if (double_line) draw_double_frame(w.top, w.left, w.bottom, w.right);
    else draw_single_frame(w.top, w.left, w.bottom, w.right);
    text_attr = entry_attr;
}

// Exchanges the window's rectangle on the screen with its save buffer. `display_on_before_last`
// turns the display back on between the screen copy and the last copy into the buffer.
void swap(WindowSlot& w, bool display_on_before_last = false) {
    scr_copy_rect(w.top, w.left, w.bottom, w.right, scratch, 0);
    scr_copy_rect(w.top, w.left, w.bottom, w.right, w.saved, 1);
    if (display_on_before_last) scr_display_on();
    std::memcpy(w.saved, scratch, rect_bytes(w));
}

// Takes h out of the middle or the bottom of the stack (h is not the top window).
void unlink_inner(WindowHandle h) {
    WindowSlot& w = window_table[h];
    if (w.below == -1) {
        window_table[w.above].below = -1;
    } else {
        window_table[w.below].above = w.above;
        window_table[w.above].below = w.below;
    }
}

// Swaps every window from the top down to (not including) h.
void lift_down_to(WindowHandle h) {
    for (WindowHandle w = top_window; w != h && w != -1; w = window_table[w].below) swap(window_table[w]);
}

// Swaps every window from `from` up to the top.
void put_back_from(WindowHandle from) {
    for (WindowHandle w = from; w != -1; w = window_table[w].above) swap(window_table[w]);
}

bool valid_rectangle(int top, int left, int bottom, int right) {
    return top >= 1 && left >= 1 && bottom <= SCREEN_ROWS && right <= SCREEN_COLUMNS && bottom >= top + 2 &&
           right >= left + 2;
}

struct FrameChars {
    uint8_t top_left, horizontal, top_right, vertical, bottom_right, bottom_left;
};
constexpr FrameChars DOUBLE_FRAME{0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8};
constexpr FrameChars SINGLE_FRAME{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0};

void draw_frame(int16_t top, int16_t left, int16_t bottom, int16_t right, const FrameChars& f) {
    scr_set_cursor(top, left);
    scr_put_char(f.top_left);
    scr_put_run(right - left - 1, f.horizontal);
    scr_put_char(f.top_right);
    scr_set_cursor(top + 1, right);
    scr_put_column(bottom - top, f.vertical);
    scr_put_char(f.bottom_right);
    scr_set_cursor(top + 1, left);
    scr_put_column(bottom - top, f.vertical);
    scr_put_char(f.bottom_left);
    scr_put_run(right - left - 1, f.horizontal);
}

// win_goto without the cursor: raises the open window h and takes (row, col), kept inside its
// frame, as its place.
WindowSlot& place(WindowHandle h, int16_t row, int16_t col) {
    win_raise(h);
    WindowSlot& w = window_table[h];
    int screen_row = w.top + row;
    if (screen_row >= w.bottom) screen_row = w.bottom - 1;
    int screen_col = w.left + col;
    if (screen_col >= w.right) screen_col = w.right - 1;
    w.cur_row = static_cast<int16_t>(screen_row - w.top);
    w.cur_col = static_cast<int16_t>(screen_col - w.left);
    return w;
}

// A character win_puts shows rather than acts on.
bool plain_character(char c) { return c != '\0' && c != '\t' && c != '\n' && c != '\f' && c != '\r'; }

bool on_screen(int row, int column) { return row >= 1 && row <= SCREEN_ROWS && column >= 1 && column <= SCREEN_COLUMNS; }

}  // namespace

uint8_t set_text_attr(int16_t foreground, int16_t background) {
    text_attr = static_cast<uint8_t>(background * 16 + foreground);
    return text_attr;
}

void draw_double_frame(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    draw_frame(top, left, bottom, right, DOUBLE_FRAME);
}

void draw_single_frame(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    draw_frame(top, left, bottom, right, SINGLE_FRAME);
}

void explode_open(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    int m = top + (bottom - top) / 2, n = left + (right - left) / 2;
    int r1 = m - 1, r2 = m, c1 = n - 1, c2 = n;
    while (r1 > top || r2 < bottom || c1 > left || c2 < right) {
        r1 = r1 - 1 > top ? r1 - 1 : top;
        r2 = r2 + 1 < bottom ? r2 + 1 : bottom;
        c1 = c1 - 3 > left ? c1 - 3 : left;
        c2 = c2 + 3 < right ? c2 + 3 : right;
        draw_double_frame(r1, c1, r2, c2);
        if (r2 - r1 >= 2 && c2 - c1 >= 2) scr_scroll_rect(r1 + 1, c1 + 1, r2 - 1, c2 - 1, 0, 0);
    }
}

WindowHandle win_open(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    if (!valid_rectangle(top, left, bottom, right)) return -1;
    uint8_t entry_attr = text_attr;
    if (open_window_count == 0)
        for (WindowSlot& slot : window_table) slot.in_use = 0;
    WindowHandle h = -1;
    for (int i = 0; i < MAX_WINDOWS && h < 0; ++i)
        if (!window_table[i].in_use) h = static_cast<WindowHandle>(i);
    if (h < 0) return -1;
    size_t bytes = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1) * 2;
    uint8_t* saved = new (std::nothrow) uint8_t[bytes];
    if (!saved) return -1;

    WindowSlot& w = window_table[h];
    w = WindowSlot{1, top, left, bottom, right, -1, -1, entry_attr, 1, 1, saved};
    if (top_window != -1) {
        frame_in_colors(window_table[top_window], false);
        w.below = top_window;
        window_table[top_window].above = h;
    }
    top_window = h;
    scr_display_off();
    scr_copy_rect(top, left, bottom, right, saved, 0);
    scr_display_on();
    ++open_window_count;
    explode_open(top, left, bottom, right);
    win_goto(h, 1, 1);
    text_attr = entry_attr;
    return h;
}

int16_t win_raise(WindowHandle h) {
    if (open_window_count == 0) return -1;
    if (open_window_count == 1 || h == top_window) return 0;
    if (!is_open(h)) return -1;
    uint8_t entry_attr = text_attr;
    scr_display_off();
    lift_down_to(h);
    WindowSlot& w = window_table[h];
    swap(w);
    unlink_inner(h);
    put_back_from(w.above);
    frame_in_colors(window_table[top_window], false);
    swap(w, true);
    window_table[top_window].above = h;
    w.below = top_window;
    w.above = -1;
    top_window = h;
    frame_in_colors(w, true);
    text_attr = entry_attr;
    win_goto(h, w.cur_row, w.cur_col);
    return 0;
}

int16_t win_close(WindowHandle h) {
    if (open_window_count == 0 || !is_open(h)) return -1;
    uint8_t entry_attr = text_attr;
    frame_in_colors(window_table[top_window], false);
    scr_display_off();
    lift_down_to(h);
    WindowSlot& w = window_table[h];
    scr_copy_rect(w.top, w.left, w.bottom, w.right, w.saved, 1);
    WindowHandle above = w.above;
    if (h == top_window) {
        top_window = w.below;
        if (top_window != -1) window_table[top_window].above = -1;
    } else {
        unlink_inner(h);
    }
    --open_window_count;
    w.in_use = 0;
    delete[] w.saved;
    w.saved = nullptr;
    put_back_from(above);
    scr_display_on();
    if (top_window != -1) {
        frame_in_colors(window_table[top_window], true);
        const WindowSlot& t = window_table[top_window];
        win_goto(top_window, t.cur_row, t.cur_col);
    } else {
        scr_set_cursor(1, 1);
    }
    text_attr = entry_attr;
    return 0;
}

void win_scroll(WindowHandle h, int16_t lines, int16_t direction) {
    if (!is_open(h)) return;
    win_raise(h);
    const WindowSlot& w = window_table[h];
    uint8_t entry_attr = text_attr;
    text_attr = static_cast<uint8_t>(w.attr & 0xFF);
    scr_scroll_rect(w.top + 1, w.left + 1, w.bottom - 1, w.right - 1, lines, direction);
    text_attr = entry_attr;
}

void win_goto(WindowHandle h, int16_t row, int16_t col) {
    if (!is_open(h)) return;
    const WindowSlot& w = place(h, row, col);
    scr_set_cursor(static_cast<int16_t>(w.top + w.cur_row), static_cast<int16_t>(w.left + w.cur_col));
}

void win_clear(WindowHandle h) {
    if (!is_open(h)) return;
    win_scroll(h, 0, 0);
    win_goto(h, 1, 1);
}

void win_set_colors(WindowHandle h, int16_t foreground, int16_t background) {
    if (!is_open(h)) return;
    window_table[h].attr = static_cast<int16_t>(background * 16 + foreground);
}

void win_puts(WindowHandle h, const char* text) {
    if (!is_open(h)) return;
    uint8_t entry_attr = text_attr;
    WindowSlot& w = window_table[h];
    use_colors(w);
    // The characters go straight into video memory, as the BIOS would put them there, and the
    // cursor is set once, at the end: the text is the program's most frequent output. The window
    // is raised and its place kept inside its frame once, here: nothing below moves it out again
    // (a scroll leaves it on top, a form feed places it afresh).
    uint8_t* video = scr_video_memory();
    place(h, w.cur_row, w.cur_col);
    // After the last cell inside the frame: back to the first column, on the next row or, on the
    // last, scrolled up.
    auto wrap = [&](bool last_row) {
        w.cur_col = 1;
        if (last_row) win_scroll(h, 1, 0);
        else ++w.cur_row;
    };
    for (const char* p = text; *p; ++p) {
        bool last_row = w.top + w.cur_row + 1 == w.bottom;
        switch (static_cast<uint8_t>(*p)) {
        case '\t':
            if (w.left + w.cur_col + 11 < w.right) w.cur_col += 10;
            else w.cur_col = 1;
            break;
        case '\n': wrap(last_row); break;
        case '\f': win_clear(h); break;
        case '\r': w.cur_col = 1; break;
        default: {
            int row = w.top + w.cur_row, column = w.left + w.cur_col;
            if (!on_screen(row, column)) {  // where the BIOS keeps the cursor on the screen its own way
                scr_set_cursor(static_cast<int16_t>(row), static_cast<int16_t>(column));
                scr_put_char(static_cast<uint8_t>(*p));
                if (column + 1 == w.right) wrap(last_row);
                else ++w.cur_col;
                break;
            }
            // From a cell on the screen, the rest of the row inside the frame is on it too: the
            // characters up to the frame or the next control character go in at once.
            int room = w.right - column, count = 0;
            uint8_t* cell = video + ((row - 1) * SCREEN_COLUMNS + column - 1) * 2;
            uint8_t attribute = text_attr;
            for (; count < room && plain_character(p[count]); ++count) {
                cell[count * 2] = static_cast<uint8_t>(p[count]);
                cell[count * 2 + 1] = attribute;
            }
            p += count - 1;
            if (count == room) wrap(last_row);
            else w.cur_col = static_cast<int16_t>(w.cur_col + count);
            break;
        }
        }
    }
    win_goto(h, w.cur_row, w.cur_col);
    text_attr = entry_attr;
}

void win_move(WindowHandle h, int16_t direction) {
    if (!is_open(h)) return;
    win_raise(h);
    WindowSlot& w = window_table[h];
    int dr = direction == 1 ? -1 : direction == 3 ? 1 : 0;
    int dc = direction == 4 ? -1 : direction == 2 ? 1 : 0;
    if (w.top + dr < 1 || w.bottom + dr > SCREEN_ROWS || w.left + dc < 1 || w.right + dc > SCREEN_COLUMNS) return;
    scr_display_off();
    swap(w);  // the screen shows what lies beneath; saved holds the window's own cells
    w.top = static_cast<int16_t>(w.top + dr);
    w.bottom = static_cast<int16_t>(w.bottom + dr);
    w.left = static_cast<int16_t>(w.left + dc);
    w.right = static_cast<int16_t>(w.right + dc);
    swap(w, true);
    win_goto(h, w.cur_row, w.cur_col);
}
