/*
 * Draws the bar on stderr by going back to the start of the line and writing over it. A step
 * redraws only after the pause, except for the last image or when progress_clear has taken the bar
 * away.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int BAR_WIDTH = 24;
constexpr std::chrono::milliseconds REDRAW_PAUSE{100};

void draw(Progress& p) {
    double seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
    // Whole-number division rounds down: 5 of 9 images fill 13 of 24 cells. With no images the bar
    // is full, which also avoids dividing by zero.
    int filled = p.total ? static_cast<int>(BAR_WIDTH * p.done / p.total) : BAR_WIDTH;
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r[%s] %zu/%zu images  %ld entries  %.1f images/s\x1b[K", bar, p.done, p.total, p.entries,
                 seconds > 0 ? p.done / seconds : 0.0);
    std::fflush(stderr);
    p.drawn = Clock::now();
    p.on_screen = true;
}

}  // namespace

Progress start_progress(size_t total_images) {
    Progress p{isatty(STDERR_FILENO) == 1, total_images, 0, 0, Clock::now(), Clock::now(), false};
    if (p.enabled) draw(p);
    return p;
}

void progress_step(Progress& p, long entries) {
    ++p.done;
    p.entries += entries;
    if (p.enabled && (!p.on_screen || p.done == p.total || Clock::now() - p.drawn >= REDRAW_PAUSE)) draw(p);
}

void progress_clear(Progress& p) {
    if (!p.on_screen) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    p.on_screen = false;
}
