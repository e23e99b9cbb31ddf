// A freshly booted colour PC with the screen modules at their load state.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "screen/console.h"
#include "screen/primitives.h"
#include "screen/windows.h"

// Boots a new machine for each test, because the window table, the text attribute and the video
// memory are shared globals. The readers are static and public so that helpers outside the class
// can use them.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset(false); }
    void TearDown() override { close_all(); }

    void reset(bool mono, pc::FrontEnd* front = nullptr) {
        // Windows are closed before the boot, since closing one redraws what was beneath it and
        // would mark the new screen.
        close_all();
        pc::MachineConfig config;
        config.monochrome = mono;
        pc::boot(config, front);
        text_attr = 7;
        mono_display = 1;
    }
public:
    static void close_all() {
        while (open_window_count > 0) win_close(top_window);
        top_window = -1;
    }
    // Rows and columns from 1.
    static uint8_t ch(int row, int column) { return pc::video_buffer()[((row - 1) * 80 + column - 1) * 2]; }
    // A cell is a character byte followed by its attribute, 160 bytes a row: row 2, column 1 has
    // its attribute at byte 161.
    static uint8_t attr(int row, int column) { return pc::video_buffer()[((row - 1) * 80 + column - 1) * 2 + 1]; }
    static std::string text(int row, int column, int length) {
        std::string out;
        for (int i = 0; i < length; ++i) out += static_cast<char>(ch(row, column + i));
        return out;
    }
    static std::vector<uint8_t> screen() {
        const uint8_t* video = pc::video_buffer();
        return std::vector<uint8_t>(video, video + pc::SCREEN_BYTES);
    }
    // The BIOS state counts from 0, the tests from 1.
    static int cursor_row() { return pc::video_state().cursor_row + 1; }
    static int cursor_column() { return pc::video_state().cursor_column + 1; }
};
