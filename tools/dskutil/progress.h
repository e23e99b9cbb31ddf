// The progress of a long add on standard error, only when standard error is a terminal: a bar of
// the images done, the entries recorded and the images per second, redrawn on its own line at most
// ten times a second.
#pragma once
#include <chrono>
#include <cstddef>

struct Progress {
    bool enabled;
    size_t total, done;
    long entries;
    std::chrono::steady_clock::time_point started, drawn;
    bool on_screen;  // the bar stands on the terminal's current line
};

Progress start_progress(size_t total_images);
// One more image done, with the entries it recorded.
void progress_step(Progress& progress, long entries);
// Takes the bar off its line: before another line is written, and at the end.
void progress_clear(Progress& progress);
