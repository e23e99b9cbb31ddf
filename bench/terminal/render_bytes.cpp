// Bytes written to the terminal: the first paint of a main menu screen, and a message box opened
// over it and closed again, each as a share of a full repaint, on a terminal with nothing but
// cursor addressing, on one with xterm's motions and repeat, on that one with its line-drawing
// set beside UTF-8 for the single lines, and with UTF-8 glyphs repeated too. Target: open and
// close together at most 30 % of a full repaint. Prints the figures; the renderer is the one the program uses
// (box_bytes measures the program itself).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/memory.h"
#include "platform/terminal/render.h"

namespace {

using pc::term::CursorView;
using pc::term::Shown;

struct Screen {
    uint8_t cells[pc::SCREEN_BYTES];
    void put(int row, int column, uint8_t character, uint8_t attribute) {
        cells[(row * 80 + column) * 2] = character;
        cells[(row * 80 + column) * 2 + 1] = attribute;
    }
    void text(int row, int column, const char* s, uint8_t attribute) {
        for (int i = 0; s[i]; ++i) put(row, column + i, static_cast<uint8_t>(s[i]), attribute);
    }
    // A frame on rows top..bottom, columns left..right (from 0), double or single line.
    void frame(int top, int left, int bottom, int right, bool double_line, uint8_t attribute) {
        const uint8_t* c = double_line ? reinterpret_cast<const uint8_t*>("\xC9\xBB\xC8\xBC\xCD\xBA")
                                       : reinterpret_cast<const uint8_t*>("\xDA\xBF\xC0\xD9\xC4\xB3");
        for (int x = left + 1; x < right; ++x) {
            put(top, x, c[4], attribute);
            put(bottom, x, c[4], attribute);
        }
        for (int y = top + 1; y < bottom; ++y) {
            put(y, left, c[5], attribute);
            put(y, right, c[5], attribute);
        }
        put(top, left, c[0], attribute);
        put(top, right, c[1], attribute);
        put(bottom, left, c[2], attribute);
        put(bottom, right, c[3], attribute);
    }
    void fill(int top, int left, int bottom, int right, uint8_t attribute) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) put(y, x, ' ', attribute);
    }
};

Screen menu_screen() {
    Screen s;
    s.fill(0, 0, 24, 79, 0x07);
    s.frame(0, 0, 24, 79, true, 0x07);
    s.fill(1, 1, 23, 78, 0x17);
    s.text(2, 34, "Disklog v1.5", 0x17);
    const char* lines[] = {"Add New Disk - F1     F2 - Update Disk   ", " Remove Disk - F3     F4 - Label         ",
                           " List Labels - F5     F6 - List to Screen", "List to Disk - F7                        ",
                           "                                         ", "       HELP! - F9    F10 - Exit          "};
    for (int i = 0; i < 6; ++i) s.text(12 + i, 20, lines[i], 0x17);
    return s;
}

// The message box of rows 20-24, columns 1-40 (counted from 1).
void message_box(Screen& s, uint8_t frame_attribute) {
    s.fill(19, 0, 23, 39, 0x47);
    s.frame(19, 0, 23, 39, true, frame_attribute);
    s.text(20, 1, "This disk is already catalogued", 0x47);
    s.text(22, 1, "Press any key to continue...", 0x47);
}

size_t render_bytes(Shown& shown, const Screen& screen, const pc::term::Style& style) {
    std::string out;
    pc::term::render(shown, screen.cells, 3, CursorView{0, 0, true}, out, style);
    return out.size();
}

void report(const char* what, size_t full, size_t open, size_t close) {
    std::printf("%s\n", what);
    std::printf("  open   %5zu bytes  %5.1f %%\n", open, 100.0 * open / full);
    std::printf("  close  %5zu bytes  %5.1f %%\n", close, 100.0 * close / full);
    std::printf("  both   %5zu bytes  %5.1f %%  (target at most 30 %%: %s)\n", open + close,
                100.0 * (open + close) / full, open + close <= full * 3 / 10 ? "met" : "missed");
}

void measure(const char* terminal, const pc::term::Style& style) {
    std::printf("%s:\n", terminal);
    const Screen menu = menu_screen();
    Shown shown;
    size_t full = render_bytes(shown, menu, style);
    std::printf("full repaint of the main menu: %zu bytes\n", full);

    Screen boxed = menu;
    message_box(boxed, 0x47);
    size_t open = render_bytes(shown, boxed, style);
    size_t close = render_bytes(shown, menu, style);
    report("message box 40 x 5, frame and interior in 0x47, then the screen restored:", full, open, close);

    // As the windows draw it: the box's new frame in attribute 7, the main window's frame turned
    // single-line in its colours while the box is open, and double-line again in them afterwards.
    Screen under = menu;
    under.frame(0, 0, 24, 79, false, 0x17);
    Screen windowed = under;
    message_box(windowed, 0x07);
    Screen after = menu;
    after.frame(0, 0, 24, 79, true, 0x17);
    Shown again;
    render_bytes(again, menu, style);
    open = render_bytes(again, windowed, style);
    close = render_bytes(again, after, style);
    report("the same box with the main frame turning single-line and back (attribute 0x17):", full, open, close);
}

}  // namespace

int main() {
    measure("a terminal with cursor addressing alone", pc::term::default_style());
    pc::term::Style xterm;
    xterm.motions = pc::term::Motions{true, true, true, true, true};
    measure("xterm's motions and repeat", xterm);
    xterm.glyphs = pc::term::make_glyphs(true, {"\x1b(0", "\x1b(B", "", "jjkkllmmnnqqttuuvvwwxx"});
    measure("xterm's motions, repeat and line-drawing set beside UTF-8", xterm);
    xterm.motions.repeat_glyphs = true;
    measure("the same, with UTF-8 glyphs repeated (xterm answers that it repeats them)", xterm);
    return 0;
}
