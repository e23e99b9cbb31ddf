// Stacked text windows.
#include "screen_fixture.h"

namespace {

class Windows : public ScreenTest {
protected:
    // A full-screen window in light grey on blue, as the main menu has it.
    WindowHandle open_main() {
        WindowHandle h = win_open(1, 1, 25, 80);
        win_set_colors(h, 7, 1);
        win_clear(h);
        return h;
    }
};

bool double_frame_at(int top, int left, int bottom, int right) {
    return ScreenTest::ch(top, left) == 0xC9 && ScreenTest::ch(top, right) == 0xBB &&
           ScreenTest::ch(bottom, left) == 0xC8 && ScreenTest::ch(bottom, right) == 0xBC &&
           ScreenTest::ch(top, left + 1) == 0xCD && ScreenTest::ch(top + 1, left) == 0xBA;
}

bool single_frame_at(int top, int left, int bottom, int right) {
    return ScreenTest::ch(top, left) == 0xDA && ScreenTest::ch(top, right) == 0xBF &&
           ScreenTest::ch(bottom, left) == 0xC0 && ScreenTest::ch(bottom, right) == 0xD9 &&
           ScreenTest::ch(top, left + 1) == 0xC4 && ScreenTest::ch(top + 1, left) == 0xB3;
}

TEST_F(Windows, HandlesStartAtZeroAndAreReusedLowestFirst) {
    EXPECT_EQ(win_open(1, 1, 25, 80), 0);
    EXPECT_EQ(win_open(5, 5, 10, 30), 1);
    EXPECT_EQ(win_open(6, 6, 12, 40), 2);
    EXPECT_EQ(win_close(1), 0);
    EXPECT_EQ(win_open(7, 7, 12, 40), 1);
    EXPECT_EQ(open_window_count, 3);
}

TEST_F(Windows, TheTwentySixthOpenFailsAndChangesNothing) {
    for (int i = 0; i < 25; ++i) ASSERT_EQ(win_open(1, 1, 5 + i % 10, 20 + i), i);
    std::vector<uint8_t> before = screen();
    int row = cursor_row(), column = cursor_column();
    EXPECT_EQ(win_open(10, 10, 20, 70), -1);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(open_window_count, 25);
    EXPECT_EQ(top_window, 24);
    EXPECT_EQ(cursor_row(), row);
    EXPECT_EQ(cursor_column(), column);
}

TEST_F(Windows, NewWindowOpensInAttributeSevenWithADoubleFrame) {
    text_attr = 7;
    WindowHandle h = win_open(5, 10, 12, 40);
    win_set_colors(h, 7, 4);
    EXPECT_TRUE(double_frame_at(5, 10, 12, 40));
    EXPECT_EQ(attr(5, 10), 0x07);
    EXPECT_EQ(attr(8, 20), 0x07);
    EXPECT_EQ(cursor_row(), 6);
    EXPECT_EQ(cursor_column(), 11);
    EXPECT_EQ(text_attr, 7);
}

TEST_F(Windows, CoveredWindowGetsASingleFrameInItsColoursAndTheDoubleOneBack) {
    WindowHandle main = open_main();
    EXPECT_EQ(attr(1, 1), 0x07);  // drawn when it opened
    WindowHandle box = win_open(10, 10, 15, 50);
    EXPECT_TRUE(single_frame_at(1, 1, 25, 80));
    EXPECT_EQ(attr(1, 1), 0x17);
    win_close(box);
    EXPECT_TRUE(double_frame_at(1, 1, 25, 80));
    EXPECT_EQ(attr(1, 1), 0x17);
    EXPECT_EQ(top_window, main);
}

TEST_F(Windows, ClosingRestoresWhatWasBeneath) {
    WindowHandle main = open_main();
    win_goto(main, 10, 10);
    win_puts(main, "underneath text");
    win_close(win_open(8, 5, 14, 60));  // the main window's frame turns to its colours
    std::vector<uint8_t> before = screen();
    WindowHandle box = win_open(8, 5, 14, 60);
    win_puts(box, "on top");
    win_close(box);
    EXPECT_EQ(screen(), before);
}

TEST_F(Windows, ClosingACoveredWindowKeepsTheUpperOneAndShowsWhatWasBeforeIt) {
    WindowHandle main = open_main();
    for (int r = 1; r <= 23; ++r) {
        win_goto(main, r, 1);
        win_puts(main, "background background background background background background");
    }
    std::vector<uint8_t> background = screen();
    auto same_as_background = [&](int r, int c) { return screen()[((r - 1) * 80 + c - 1) * 2] == background[((r - 1) * 80 + c - 1) * 2]; };
    WindowHandle lower = win_open(5, 5, 15, 40);
    win_set_colors(lower, 0, 7);
    win_clear(lower);
    win_puts(lower, "lower");
    win_close(win_open(10, 20, 20, 60));  // sets the lower window's frame to its colours
    WindowHandle upper = win_open(10, 20, 20, 60);
    win_set_colors(upper, 7, 4);
    win_clear(upper);
    win_puts(upper, "upper");
    std::vector<uint8_t> with_upper = screen();

    EXPECT_EQ(win_close(lower), 0);
    EXPECT_EQ(top_window, upper);
    EXPECT_EQ(text(11, 21, 5), "upper");
    EXPECT_TRUE(double_frame_at(10, 20, 20, 60));
    EXPECT_EQ(attr(10, 20), 0x47);  // drawn anew in its own colours
    // The part of the closed window that the upper one does not cover shows the main window.
    for (int r = 5; r <= 9; ++r)
        for (int c = 5; c <= 40; ++c) ASSERT_TRUE(same_as_background(r, c)) << r << "," << c;
    EXPECT_EQ(attr(6, 6), 0x17);
    // Inside the upper window nothing changed.
    for (int r = 11; r <= 19; ++r)
        for (int c = 21; c <= 59; ++c) ASSERT_EQ(ch(r, c), with_upper[((r - 1) * 80 + c - 1) * 2]) << r << "," << c;
    win_close(upper);
    for (int r = 2; r <= 24; ++r)
        for (int c = 2; c <= 79; ++c) ASSERT_TRUE(same_as_background(r, c)) << r << "," << c;
    EXPECT_EQ(top_window, main);
}

TEST_F(Windows, WritingIntoACoveredWindowRaisesIt) {
    open_main();
    WindowHandle a = win_open(5, 5, 15, 40);
    WindowHandle b = win_open(10, 20, 20, 60);
    win_puts(a, "A!");
    EXPECT_EQ(top_window, a);
    EXPECT_TRUE(double_frame_at(5, 5, 15, 40));
    EXPECT_EQ(ch(6, 6), 'A');
    EXPECT_EQ(ch(10, 50), 0xC4);  // b's single frame shows beside a
    EXPECT_EQ(ch(12, 40), 0xBA);
    EXPECT_EQ(window_table[a].below, b);
    EXPECT_EQ(window_table[b].above, a);
    // Raising b again brings its own cells back over a.
    win_puts(b, "B!");
    EXPECT_EQ(top_window, b);
    EXPECT_TRUE(double_frame_at(10, 20, 20, 60));
    EXPECT_EQ(ch(11, 21), 'B');
    EXPECT_EQ(ch(6, 6), 'A');
}

TEST_F(Windows, RaiseWithOneWindowOpenDoesNothing) {
    WindowHandle h = open_main();
    std::vector<uint8_t> before = screen();
    EXPECT_EQ(win_raise(7), 0);
    EXPECT_EQ(win_raise(h), 0);
    EXPECT_EQ(screen(), before);
    close_all();
    EXPECT_EQ(win_raise(0), -1);
    EXPECT_EQ(win_close(0), -1);
}

TEST_F(Windows, TextWrapsAndScrollsInsideTheInterior) {
    WindowHandle h = win_open(5, 10, 8, 15);  // 2 rows of 4 columns
    win_puts(h, "abcdefgh");
    EXPECT_EQ(text(6, 11, 4), "efgh");  // the first row scrolled away on the last wrap
    EXPECT_EQ(text(7, 11, 4), "    ");
    EXPECT_EQ(window_table[h].cur_row, 2);
    EXPECT_EQ(window_table[h].cur_col, 1);
    win_puts(h, "\fxy\nz\n");
    EXPECT_EQ(text(6, 11, 4), "z   ");
    EXPECT_EQ(text(7, 11, 4), "    ");
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_EQ(cursor_column(), 11);
    EXPECT_EQ(ch(5, 10), 0xC9);  // the frame is never touched by the text
}

// The text lands where the BIOS would put it: in the buffer of the video mode, and from a place
// above the screen (a goto to a negative row) on the last row, where the BIOS keeps its cursor.
TEST_F(Windows, TextGoesWhereTheBiosWouldPutIt) {
    reset(true);
    WindowHandle h = win_open(5, 10, 8, 30);
    win_set_colors(h, 15, 0);
    win_puts(h, "mono");
    EXPECT_EQ(text(6, 11, 4), "mono");
    EXPECT_EQ(attr(6, 11), 0x0F);
    EXPECT_EQ(pc::far_pointer(pc::COLOR_VIDEO_SEGMENT, (5 * 80 + 10) * 2)[0], ' ') << "the colour buffer is not the screen";
    close_all();

    reset(false);
    h = win_open(1, 1, 5, 30);
    win_goto(h, -3, 1);
    win_puts(h, "Q");
    EXPECT_EQ(ch(25, 2), 'Q');
    EXPECT_EQ(attr(25, 2), 0x07);
    // Up there the text still wraps at the frame: from the last column inside it to the first.
    win_goto(h, -3, 28);
    win_puts(h, "ST");
    EXPECT_EQ(ch(25, 29), 'S');
    EXPECT_EQ(ch(25, 2), 'T');
    EXPECT_EQ(window_table[h].cur_row, -2);
    EXPECT_EQ(window_table[h].cur_col, 2);
}

TEST_F(Windows, ScrolledLinesAreBlankInTheWindowsAttribute) {
    WindowHandle h = win_open(5, 10, 8, 30);
    win_set_colors(h, 7, 1);
    win_puts(h, "one\ntwo\n");
    EXPECT_EQ(text(6, 11, 3), "two");
    EXPECT_EQ(attr(7, 11), 0x17);
}

TEST_F(Windows, TabsAdvanceTenColumnsOrGoBackToColumnOne) {
    WindowHandle h = win_open(1, 1, 5, 30);  // 28 interior columns
    win_puts(h, "\tA");
    EXPECT_EQ(ch(2, 12), 'A');
    win_puts(h, "\tB");  // from column 12 to 22
    EXPECT_EQ(ch(2, 23), 'B');
    win_puts(h, "\tC");  // 1 + 23 + 11 is not below 30: back to column 1
    EXPECT_EQ(ch(2, 2), 'C');
}

TEST_F(Windows, GotoBeyondTheInteriorStopsAtItsLastRowAndColumn) {
    WindowHandle h = win_open(5, 10, 10, 30);
    win_goto(h, 40, 99);
    EXPECT_EQ(cursor_row(), 9);
    EXPECT_EQ(cursor_column(), 29);
    EXPECT_EQ(window_table[h].cur_row, 4);
    EXPECT_EQ(window_table[h].cur_col, 19);
}

TEST_F(Windows, EmptyTextRaisesAndPlacesTheCursor) {
    WindowHandle a = win_open(2, 2, 10, 40);
    win_goto(a, 3, 4);
    win_open(5, 20, 15, 60);
    win_puts(a, "");
    EXPECT_EQ(top_window, a);
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_EQ(cursor_column(), 6);
}

TEST_F(Windows, ClosingTheLastWindowHomesTheCursor) {
    WindowHandle h = win_open(5, 5, 10, 20);
    win_goto(h, 2, 2);
    win_close(h);
    EXPECT_EQ(top_window, -1);
    EXPECT_EQ(open_window_count, 0);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(Windows, WindowsSharingABorderRowRestoreEachOther) {
    WindowHandle heading = win_open(1, 1, 3, 80);
    win_set_colors(heading, 1, 7);
    win_clear(heading);
    win_puts(heading, "heading");
    WindowHandle body = win_open(3, 1, 25, 80);
    EXPECT_TRUE(double_frame_at(3, 1, 25, 80));
    EXPECT_EQ(ch(3, 1), 0xC9);
    win_close(body);
    // The heading's bottom frame row comes back, drawn double now that it is on top again.
    EXPECT_EQ(ch(3, 1), 0xC8);
    EXPECT_EQ(ch(3, 40), 0xCD);
    EXPECT_EQ(attr(3, 40), 0x71);
    EXPECT_EQ(text(2, 2, 7), "heading");
    win_close(heading);
}

TEST_F(Windows, FailedHandlesAreIgnored) {
    WindowHandle h = open_main();
    std::vector<uint8_t> before = screen();
    win_puts(-1, "nothing");
    win_goto(-1, 1, 1);
    win_clear(-1);
    win_scroll(30, 1, 0);
    win_set_colors(-1, 1, 2);
    win_move(-1, 2);
    EXPECT_EQ(win_close(-1), -1);
    EXPECT_EQ(win_close(5), -1);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(top_window, h);
    EXPECT_EQ(win_open(0, 1, 5, 5), -1);
    EXPECT_EQ(win_open(1, 1, 2, 80), -1);
    EXPECT_EQ(win_open(20, 1, 26, 80), -1);
}

TEST_F(Windows, ExplodeOpenGrowsFromTheCentre) {
    // The last step draws the full frame and blanks the full interior in the text attribute.
    text_attr = 0x1F;
    explode_open(5, 5, 20, 70);
    text_attr = 7;
    EXPECT_TRUE(double_frame_at(5, 5, 20, 70));
    EXPECT_EQ(attr(12, 30), 0x1F);
    EXPECT_EQ(ch(12, 30), ' ');
    EXPECT_EQ(ch(4, 4), ' ');
    EXPECT_EQ(attr(21, 71), 0x07);
}

TEST_F(Windows, MoveCarriesContentsAndRestoresBeneath) {
    WindowHandle main = open_main();
    win_goto(main, 5, 5);
    win_puts(main, "fixed");
    std::vector<uint8_t> background = screen();
    WindowHandle w = win_open(4, 4, 8, 20);
    win_puts(w, "moving");
    win_move(w, 2);
    win_move(w, 3);
    EXPECT_EQ(window_table[w].top, 5);
    EXPECT_EQ(window_table[w].left, 5);
    EXPECT_EQ(text(6, 6, 6), "moving");
    EXPECT_TRUE(double_frame_at(5, 5, 9, 21));
    win_move(w, 1);
    win_move(w, 1);
    win_move(w, 1);
    win_move(w, 1);
    win_move(w, 1);  // stops at row 1
    EXPECT_EQ(window_table[w].top, 1);
    win_close(w);
    EXPECT_EQ(text(6, 6, 5), "fixed");
    // Only the main window's frame differs: it is redrawn in its colours.
    for (int r = 2; r <= 24; ++r)
        for (int c = 2; c <= 79; ++c) ASSERT_EQ(ch(r, c), background[((r - 1) * 80 + c - 1) * 2]) << r << "," << c;
}

}  // namespace
