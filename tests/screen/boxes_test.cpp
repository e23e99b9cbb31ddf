// The message and wait boxes.
#include "screen/boxes.h"

#include "screen/screen_state.h"
#include "screen_fixture.h"

namespace {

// The box is read from the screen while it waits for its key: a front end that looks.
class Snapshot : public pc::FrontEnd {
public:
    void wait_for_keys() override {
        const uint8_t* video = pc::video_buffer();
        seen.assign(video, video + pc::SCREEN_BYTES);
        pc::key_push_extended(59);  // F1: its second byte stays queued
    }
    void bell() override {}
    std::vector<uint8_t> seen;
    uint8_t ch(int r, int c) const { return seen[((r - 1) * 80 + c - 1) * 2]; }
    uint8_t attr(int r, int c) const { return seen[((r - 1) * 80 + c - 1) * 2 + 1]; }
    std::string text(int r, int c, int n) const {
        std::string out;
        for (int i = 0; i < n; ++i) out += static_cast<char>(ch(r, c + i));
        return out;
    }
};

class Boxes : public ScreenTest {
protected:
    void SetUp() override {
        reset(false, &front);
        screen_colors = ScreenColors{{7, 1}, {7, 4}, {1, 7}, {7, 9}};
        main_ = win_open(1, 1, 25, 80);
        win_set_colors(main_, 7, 1);
        win_clear(main_);
        win_close(win_open(2, 2, 5, 5));  // the main frame now shows in the main window's colours
    }
    Snapshot front;
    WindowHandle main_ = -1;
};

TEST_F(Boxes, MessageBoxPlacesLinesAndPromptAndRestoresTheScreen) {
    struct Case {
        std::vector<const char*> lines;
        int top;
        int prompt_row;
    } cases[] = {
        {{"Disk is not in catalog\n"}, 20, 23},
        {{"one\n", "two"}, 19, 23},
        {{"A disk with that label is\n", "already in catalog.  Use\n", "Update or Relabel\n"}, 18, 23},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> before = screen();
        EXPECT_EQ(message_box(static_cast<int16_t>(c.lines.size()), c.lines.data()), 0);
        EXPECT_EQ(front.ch(c.top, 1), 0xC9);
        EXPECT_EQ(front.ch(24, 40), 0xBC);
        EXPECT_EQ(front.attr(c.top, 1), 0x07);  // the new frame stays in attribute 7
        EXPECT_EQ(front.text(c.top + 1, 2, 3), std::string(c.lines[0], 3));
        EXPECT_EQ(front.attr(c.top + 1, 2), 0x47);
        EXPECT_EQ(front.text(c.prompt_row, 2, 28), "Press any key to continue...");
        EXPECT_EQ(front.ch(25, 1), 0xC0);  // row 25 is not covered: the main window's single frame
        EXPECT_EQ(screen(), before);
        // The extended key's second byte is still waiting.
        ASSERT_TRUE(pc::key_available());
        pc::Registers regs;
        regs.ax = 0x0700;
        pc::software_interrupt(0x21, regs);
        EXPECT_EQ(regs.ax & 0xFF, 59);
    }
}

TEST_F(Boxes, WaitBoxFillsItsFirstRowAndLeavesTheCursorBelow) {
    WindowHandle box = wait_box();
    ASSERT_GE(box, 0);
    EXPECT_EQ(top_window, box);
    EXPECT_EQ(text(21, 61, 19), "One moment please..");
    EXPECT_EQ(attr(21, 61), 0x97);
    EXPECT_EQ(ch(20, 60), 0xC9);
    EXPECT_EQ(cursor_row(), 22);
    EXPECT_EQ(cursor_column(), 61);
    EXPECT_EQ(win_close(box), 0);
}

TEST_F(Boxes, BoxesWithoutAWindowDrawNothingAndTakeNoKey) {
    while (open_window_count < MAX_WINDOWS) win_open(1, 1, 3, 3);
    std::vector<uint8_t> before = screen();
    pc::key_push('x');
    const char* line = "lost\n";
    EXPECT_EQ(message_box(1, &line), -1);
    EXPECT_EQ(wait_box(), -1);
    EXPECT_EQ(win_close(wait_box()), -1);
    EXPECT_EQ(screen(), before);
    EXPECT_TRUE(pc::key_available());
}

}  // namespace
