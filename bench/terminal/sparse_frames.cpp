// The renderer's time for a frame of scattered single-cell changes, against its time for a full
// repaint of the same screen in the same run: per changed cell it must not grow with their number
// (a scan of the rest of the screen from every changed cell would make it). Frames of 10, 100 and
// 1,000 changed cells on a blank screen, the cells characters, single lines, or both in turn, on
// xterm's motions with its line-drawing set beside UTF-8 and with UTF-8 glyphs repeated. Prints
// microseconds per frame, per changed cell, and the share of a full repaint.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/terminal/render.h"

namespace {

using Clock = std::chrono::steady_clock;
using pc::term::CursorView;
using pc::term::Shown;
using pc::term::Style;

constexpr int CELLS = pc::SCREEN_ROWS * pc::SCREEN_COLUMNS;
constexpr uint8_t BLANK_ATTRIBUTE = 0x17, SINGLE_LINE = 0xC4;
constexpr CursorView HIDDEN{0, 0, true};

struct Frame {
    uint8_t cells[pc::SCREEN_BYTES];
};

Frame blank_frame() {
    Frame f;
    for (int i = 0; i < CELLS; ++i) {
        f.cells[i * 2] = ' ';
        f.cells[i * 2 + 1] = BLANK_ATTRIBUTE;
    }
    return f;
}

// `count` cells at random places changed to `first`, `second` in turn.
Frame scattered(int count, uint8_t first, uint8_t second) {
    Frame f = blank_frame();
    std::mt19937 random(static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) f.cells[random() % CELLS * 2] = i % 2 ? second : first;
    return f;
}

// Microseconds of one render of `to` over a terminal showing `from` (nothing when null), the best
// of several batches.
double render_micros(const Frame* from, const Frame& to, const Style& style) {
    Shown start;
    std::string out;
    if (from) pc::term::render(start, from->cells, 3, HIDDEN, out, style);
    constexpr int BATCHES = 5, PER_BATCH = 200;
    static Shown shown;  // large: kept off the stack
    double best = 1e30;
    for (int batch = 0; batch < BATCHES; ++batch) {
        double spent = 0;
        for (int i = 0; i < PER_BATCH; ++i) {
            shown = start;
            out.clear();
            Clock::time_point begin = Clock::now();
            pc::term::render(shown, to.cells, 3, HIDDEN, out, style);
            spent += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        }
        best = std::min(best, spent / PER_BATCH);
    }
    return best;
}

void measure(const char* terminal, const Style& style) {
    const Frame blank = blank_frame();
    struct Kind {
        const char* what;
        uint8_t first, second;
    };
    const Kind kinds[] = {{"characters", 'x', 'x'}, {"single lines", SINGLE_LINE, SINGLE_LINE}, {"both in turn", SINGLE_LINE, 'x'}};
    std::printf("%s:\n", terminal);
    for (const Kind& kind : kinds) {
        double full = render_micros(nullptr, scattered(1000, kind.first, kind.second), style);
        std::printf("  %-13s full repaint %7.1f us;", kind.what, full);
        double first_per_cell = 0;
        for (int count : {10, 100, 1000}) {
            double micros = render_micros(&blank, scattered(count, kind.first, kind.second), style);
            double per_cell = micros / count;
            if (count == 10) first_per_cell = per_cell;
            std::printf("  %4d cells %6.1f us (%5.3f a cell, %3.0f %%)", count, micros, per_cell, 100 * micros / full);
        }
        std::printf("\n  %-13s a cell of 1,000 costs %.2fx a cell of 10 (not more than 1x when linear)\n", "",
                    render_micros(&blank, scattered(1000, kind.first, kind.second), style) / 1000 / first_per_cell);
    }
}

}  // namespace

int main() {
    Style xterm;
    xterm.motions = pc::term::Motions{true, true, true, true, true};
    xterm.glyphs = pc::term::make_glyphs(true, {"\x1b(0", "\x1b(B", "", "jjkkllmmnnqqttuuvvwwxx"});
    measure("xterm's motions, repeat and line-drawing set beside UTF-8", xterm);
    xterm.motions.repeat_glyphs = true;
    measure("the same, with UTF-8 glyphs repeated", xterm);
    return 0;
}
